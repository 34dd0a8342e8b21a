// Recording control: starting and stopping recordings, the names of recording files and of the
// files that follow a split, closing (an empty file is deleted), and the free-space guard that
// also opens a file for a recording armed before the stream kind was known.
//
// Paths are absolute POSIX paths: a recording path starts with '/' and has a folder part below
// the root; the free-space guard asks for the space of the recording files' folder.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "CaptureEngine.h"
#include "RecordingNamer.h"
#include "File.h"
#include "Log.h"
#include "StreamKind.h"
#include "Utf16.h"

namespace capture {

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';

std::u16string startExtension(int32_t type) {
    const fmt::StreamKind* kind = fmt::StreamKindOf(type);
    return kind ? kind->startExtension : u"";
}

// Plain kinds are recorded as their bytes; the kinds with separate sound become movies.
bool isPlainKind(int32_t type) {
    const fmt::StreamKind* kind = fmt::StreamKindOf(type);
    return kind && !kind->separateAudio;
}
bool isMovieKind(int32_t type) { return fmt::HasSeparateAudio(type); }

}  // namespace

std::u16string CCaptureEngine::FormatTimestamp(int64_t wallSeconds) const { return m_Namer.Timestamp(wallSeconds); }

std::u16string CCaptureEngine::filePath() const {
    std::lock_guard lock(m_NameLock);
    return m_FilePath;
}

// A new recording's counters and index. The capture thread's hand-off runs between two recordings
// only up to m_HandOffLock, so it never mixes the two.
void CCaptureEngine::StartRecordingCounters(bool autoSplit) {
    std::lock_guard lock(m_HandOffLock);
    m_IndexList.clear();
    m_Split.reset(autoSplit);
    m_ChunkId = 0;
    m_AutoSplit.store(autoSplit ? 1 : 0);
    std::lock_guard analysis(m_AnalysisLock);
    m_DvAligned = 0;
}

int CCaptureEngine::OpenRecordingFile(int32_t type, const std::u16string& path) {
    if (isPlainKind(type)) return m_Writer.OpenPlain(type, path);
    if (!isMovieKind(type)) return 0;
    StreamFormatRecord format;
    std::u16string userText;
    int wide;
    {
        std::lock_guard lock(m_NameLock);
        format = m_StreamFormat;
        userText = m_MovieUserText;
        wide = m_MovieWide;
    }
    if (!m_Writer.OpenMovie(&format, path, type, wide)) return 0;
    m_Writer.SetUserText(userText.c_str());
    return 1;
}

// Recording files are created exclusively, so a recording never overwrites a file. A name that
// exists (kept from before, or taken meanwhile by another recording) gives way to the next free
// name, by the rule of split names; m_FilePath follows, so what is reported is what was opened.
std::optional<std::u16string> CCaptureEngine::OpenNewRecordingFile(int32_t type) {
    constexpr int kNameAttempts = 100;  // names taken by other recordings between check and open
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::u16string path = filePath();
        errno = 0;
        if (OpenRecordingFile(type, path)) return path;
        if (errno != EEXIST) return std::nullopt;
        TakeNextFreeName(type);
    }
    return std::nullopt;
}

void CCaptureEngine::TakeNextFreeName(int32_t type) {
    std::lock_guard lock(m_NameLock);
    if (m_AutoSplit.load()) {
        FormNextFileName(type, nullptr);
        return;
    }
    m_FilePath = m_Namer.NextFreeName(m_FilePath);
}

// ---- starting ----

bool CCaptureEngine::TakeGivenPath(const char16_t* path, std::u16string& given) {
    {
        std::lock_guard lock(m_AnalysisLock);
        m_FormatScanLatch = 0;
    }
    // A running recording keeps its names: its next split file is named after its own path.
    if (!path || m_Recording.load()) return false;
    given = path;
    std::lock_guard lock(m_NameLock);
    m_GivenPath = given;
    return true;
}

int CCaptureEngine::SaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText,
                              int wide) {
    std::u16string given;
    if (!TakeGivenPath(path, given) || !IsRecordingPath(given)) return 0;

    StartRecordingCounters(false);
    const int32_t type = m_StreamType.load();
    std::u16string filePath;
    {
        std::lock_guard lock(m_NameLock);
        m_VolumeRoot = FolderPart(given);
        m_FileCounter = 0;
        m_MovieUserText = userText ? userText : u"";
        m_MovieWide = wide;
        const size_t lastDot = given.rfind(kDot);
        const size_t lastSeparator = given.rfind(kSeparator);
        if (lastDot == std::u16string::npos) {
            m_Extension = extension ? std::u16string(extension) : startExtension(type);
            m_ExtensionPending = 1;
            if (given.back() == kSeparator) {
                m_FileCounter = -1;  // time-stamped names
                // Without an extension yet the name is checked when the deferred opening adds it.
                m_FilePath = m_Extension.empty() ? given + FormatTimestamp(m_Clock.wallSeconds()) + kDot
                                                 : m_Namer.TimestampedName(given, m_Extension);
            } else {
                m_FilePath = given + kDot + m_Extension;
            }
        } else if (lastDot > lastSeparator) {
            m_FilePath = given;
            m_Extension = given.substr(lastDot + 1);
            m_ExtensionPending = 0;
        } else {
            m_Extension = startExtension(type);
            m_FilePath = given + kDot + m_Extension;
            m_ExtensionPending = 1;
        }
        filePath = m_FilePath;
    }

    if (type == STREAM_NONE) {
        // Armed: the free-space guard opens the file once the stream kind is known.
        m_Recording.store(1);
        return 1;
    }
    const std::optional<std::u16string> opened = OpenNewRecordingFile(type);
    if (!opened) return 0;
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    m_Recording.store(1);
    return 1;
}

int CCaptureEngine::AutoSplitSaveStart(const char16_t* basePath, const char16_t* extension, int startNumber) {
    std::u16string given;
    if (!TakeGivenPath(basePath, given)) return 0;
    {
        std::lock_guard lock(m_NameLock);
        m_Extension = extension ? extension : u"";
    }
    const int32_t type = m_StreamType.load();
    const int32_t bit = fmt::StreamMaskBit(type);
    if (bit != 0 && (m_StreamMask.load() & bit) == 0) return 0;
    if (!IsRecordingPath(given)) return 0;

    StartRecordingCounters(true);
    {
        std::lock_guard lock(m_NameLock);
        m_FilePath.clear();
        m_FileCounter = startNumber;
        m_VolumeRoot = FolderPart(given);
    }
    if (isMovieKind(type)) return 0;  // movies are never split
    BuildNextFileName(nullptr);
    m_Recording.store(1);
    if (type == STREAM_NONE) return 1;
    // On failure the recording stays armed: the free-space guard tries again on each poll.
    const std::optional<std::u16string> opened = OpenNewRecordingFile(type);
    if (!opened) return 0;
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    return 1;
}

int CCaptureEngine::ManualSplit(const char16_t* name, const char16_t* second) {
    if (!m_Recording.load()) return 0;
    // The name becomes the base of the next file's path, so it follows the rules of every
    // recording path; a bare name would land in whatever folder the process runs in.
    if (!name || !IsRecordingPath(name)) return 0;
    {
        std::lock_guard lock(m_NameLock);
        m_ManualSplitName = name;
        m_ManualSplitSecond = second ? second : u"";
    }
    m_Split.manualSplitPending.store(true);
    return 1;
}

// ---- stopping ----

int CCaptureEngine::SaveEnd() { return StopRecordingAfterDrain(STOP_USER); }

int CCaptureEngine::StopRecordingAfterDrain(int32_t reason) {
    // A poll that stops its own recording has handed off its bytes already.
    if (m_Recording.load() && m_PollThread.load() != std::this_thread::get_id()) Drain();
    return StopRecording(reason);
}

int CCaptureEngine::StopRecording(int32_t reason) {
    m_Split.manualSplitPending.store(false);
    {
        // One atomic test-and-clear: of the threads that stop the same recording only one closes it.
        // Under the hand-off lock, so a deferred opening that still saw the recording on has
        // finished before the close below, and none starts after it.
        std::lock_guard lock(m_HandOffLock);
        if (!m_Recording.exchange(0)) return 0;
    }
    if (CloseRecordingFile(framesRecorded())) {
        // Bytes that never reached the disk make the stop an error, whatever asked for it.
        m_Notifier.postStatus(CAPN_RECORDING_STOPPED, m_Writer.Failed() ? STOP_STREAM_ERROR : reason);
    }
    return 1;
}

int CCaptureEngine::CloseRecordingFile(int64_t frames) {
    // Whatever the stream type is by now: an open writer is closed.
    if (!m_Writer.IsOpen()) return 0;
    // The file actually written: after a split it is not the one the recording started with.
    const std::u16string path = m_Writer.Path();
    const bool movie = m_Writer.IsMovie();
    m_Writer.Close();
    if (movie) {
        // A movie counts the pictures the writer wrote, and the close wrote the last ones queued.
        frames = std::max<int64_t>(frames, m_Writer.VideoFrames());
        m_Split.framesRecorded = static_cast<uint64_t>(frames);
    }
    m_Notifier.postStatus(CAPN_FILE_CLOSED, static_cast<int32_t>(frames));

    // Measured after the writer wrote what it had queued.
    const std::string utf8 = plat::toUtf8(path);
    if (plat::fileSize(utf8).value_or(1) != 0) return 1;
    if (!plat::deleteFile(utf8)) return 0;
    {
        std::lock_guard lock(m_NameLock);
        if (m_FileCounter > 0) --m_FileCounter;  // the number is used again
    }
    m_Notifier.sendText(CAPN_FILE_DELETED, path);
    return 1;
}

// ---- names ----

int CCaptureEngine::BuildNextFileName(std::u16string* next) {
    const int32_t type = m_StreamType.load();
    std::lock_guard lock(m_NameLock);
    FormNextFileName(type, next);
    return 1;
}

void CCaptureEngine::FormNextFileName(int32_t type, std::u16string* next) {
    if (m_Split.manualSplitPending.exchange(false)) {
        m_BaseName = m_ManualSplitName;
    } else {
        m_FilePath = m_GivenPath;
        m_BaseName = m_GivenPath;
    }
    if (const fmt::StreamKind* kind = fmt::StreamKindOf(type)) m_Extension = kind->splitExtension;

    const bool counterMode =
        m_FileCounter >= 0 && !(!m_GivenPath.empty() && m_GivenPath.back() == kSeparator);
    if (counterMode) {
        m_FilePath = m_Namer.NumberedName(m_BaseName, m_FileCounter, m_Extension);
    } else {
        m_FilePath = m_Namer.TimestampedName(m_BaseName, m_Extension);
    }
    if (next) {
        if (counterMode) ++m_FileCounter;
        *next = m_FilePath;
    }
}

std::u16string CCaptureEngine::BuildNextFileName() {
    std::u16string next;
    BuildNextFileName(&next);
    return next;
}

// ---- free-space guard ----

int CCaptureEngine::CheckDiskSpace() {
    std::u16string folder;
    {
        std::lock_guard lock(m_NameLock);
        folder = m_VolumeRoot;
    }
    const std::string utf8Folder = plat::toUtf8(folder);
    const std::optional<uint64_t> available = m_Env.freeBytes(utf8Folder);
    if (!available) {
        // The open file takes the bytes whatever the query says (a renamed folder cannot be
        // queried, yet the file in it is still written), so the poll goes on and the guard asks
        // again next poll; dropping the poll would lose delivered bytes silently.
        if (!m_FreeSpaceQueryFailing.exchange(true))
            plat::log(plat::LogLevel::Warn, "capture", "free space of %s cannot be queried; recording goes on",
                      utf8Folder.c_str());
    } else {
        m_FreeSpaceQueryFailing.store(false);
        const auto megabytes = static_cast<int32_t>(static_cast<uint32_t>(*available >> 20));
        if (*available <= m_FreeSpaceLimit.load()) {
            m_Notifier.postStatus(CAPN_DISK_FULL_MB, megabytes);
            if (m_Recording.load()) StopRecording(STOP_DISK_FULL);
            return 0;
        }
        m_Notifier.postStatus(CAPN_DISK_FREE_MB, megabytes);
    }

    const int32_t type = m_StreamType.load();
    if (m_Writer.IsFileOpen() || (!isPlainKind(type) && !isMovieKind(type))) return 1;

    // Deferred opening: a recording armed before the stream kind was known, or left without a file
    // by a device removal or a failed opening.
    std::optional<std::u16string> opened;
    {
        // A recording stopped meanwhile keeps its closed file: opening it again would truncate it.
        std::lock_guard handOff(m_HandOffLock);
        if (!m_Recording.load()) return 0;
        {
            std::lock_guard lock(m_NameLock);
            // A name formed while the kind was unknown has no extension yet.
            const bool waitsForExtension = !m_FilePath.empty() && m_FilePath.back() == kDot;
            if (waitsForExtension && m_AutoSplit.load()) {
                FormNextFileName(type, nullptr);  // as a split file's name, which takes the kind's
            } else if (waitsForExtension && m_ExtensionPending) {
                if (const fmt::StreamKind* kind = fmt::StreamKindOf(type)) m_Extension = kind->splitExtension;
                const std::u16string stem = m_FilePath.substr(0, m_FilePath.size() - 1);
                m_FilePath = m_FileCounter == -1 ? m_Namer.UniquePath(stem, m_Extension) : stem + kDot + m_Extension;
            }
        }
        opened = OpenNewRecordingFile(type);
        if (!opened) return 0;
    }
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    return 1;
}

}  // namespace capture
