// The recorder: starting and stopping recordings, the hand-off of each poll's bytes, the names of
// recording files and of the files that follow a split, closing (an empty file is deleted), and
// the deferred opening of a recording armed before the stream kind was known.
//
// Paths are absolute POSIX paths: a recording path starts with '/' and has a folder part below
// the root; the free-space guard asks for the space of the recording files' folder.
#include "Recorder.h"

#include <algorithm>
#include <cerrno>

#include "DvChunkIndexer.h"
#include "File.h"
#include "Log.h"
#include "MovieFile.h"
#include "SplitRules.h"
#include "StreamKind.h"
#include "TsPacket.h"
#include "Utf16.h"

namespace capture {

namespace {

constexpr const char* kLog = "recorder";
constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';

const fmt::StreamKind* kindOf(int32_t type) { return fmt::StreamKindOf(type); }
// Plain kinds are recorded as their bytes; the kinds with separate sound become movies.
bool isPlain(const fmt::StreamKind* kind) { return kind && !kind->separateAudio; }
bool isMovie(const fmt::StreamKind* kind) { return kind && kind->separateAudio; }

void logRefusal(const char* why, const std::u16string& path) {
    plat::log(plat::LogLevel::Warn, kLog, "recording refused (%s): %s", why, plat::toUtf8(path).c_str());
}

// A name is taken by a file of that name, and by a movie's side file of that name left from an
// earlier recording (the movie may have been deleted after a crash): the movie cannot be made
// without its side file.
bool nameTaken(const std::u16string& path) {
    const std::string utf8 = plat::toUtf8(path);
    if (plat::fileExists(utf8)) return true;
    const std::string side = CMovieFile::SideFilePath(utf8);
    if (!plat::fileExists(side)) return false;
    plat::log(plat::LogLevel::Warn, kLog, "%s is taken by the side file %s, left from an earlier movie",
              utf8.c_str(), side.c_str());
    return true;
}

}  // namespace

Recorder::Recorder(RecorderHost& host, CaptureNotifier& notifier, RecorderOptions options)
    : m_Host(host),
      m_Notifier(notifier),
      m_Clock(options.clock ? *options.clock : plat::systemClock()),
      m_Namer(m_Clock, nameTaken),
      m_Guard(notifier, options.freeBytes ? options.freeBytes : plat::freeBytesOfFolder,
              DEFAULT_FREE_SPACE_LIMIT),
      m_Writer(
          notifier,
          [this] {
              std::u16string next;
              BuildNextFileName(&next);
              return next;
          },
          [&] {
              WriterOptions w = options.writer;
              w.bufferPool = m_Pool;
              w.freeNameFor = [this](const std::u16string& taken) { return FreeNameFor(taken); };
              return w;
          }()) {}

Recorder::~Recorder() { m_Writer.Close(); }

std::u16string Recorder::filePath() const {
    std::lock_guard lock(m_NameLock);
    return m_FilePath;
}

// A new recording's counters and index. The capture thread's hand-off runs between two recordings
// only up to m_HandOffLock, so it never mixes the two.
void Recorder::StartRecordingCounters(bool autoSplit) {
    std::lock_guard lock(m_HandOffLock);
    m_IndexList.clear();
    m_Split.reset(autoSplit);
    m_ChunkId = 0;
    m_AutoSplit.store(autoSplit ? 1 : 0);
    m_Host.restartDvAlignment();
}

int Recorder::OpenRecordingFile(int32_t type, const std::u16string& path) {
    const fmt::StreamKind* kind = kindOf(type);
    if (isPlain(kind)) return m_Writer.OpenPlain(type, path);
    if (!isMovie(kind)) return 0;
    const StreamFormatRecord format = m_Host.streamFormat();
    std::u16string userText;
    int wide;
    {
        std::lock_guard lock(m_NameLock);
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
std::optional<std::u16string> Recorder::OpenNewRecordingFile(int32_t type) {
    constexpr int kNameAttempts = 100;  // names taken by other recordings between check and open
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::u16string path = filePath();
        errno = 0;
        if (OpenRecordingFile(type, path)) return path;
        if (errno != EEXIST) {
            const int error = errno;
            plat::log(plat::LogLevel::Warn, kLog, "recording file %s cannot be opened: %s",
                      plat::toUtf8(path).c_str(),
                      error ? std::generic_category().message(error).c_str() : "the writer refused it");
            return std::nullopt;
        }
        TakeNextFreeName(type);
    }
    logRefusal("no free name", filePath());
    return std::nullopt;
}

std::u16string Recorder::FreeNameFor(const std::u16string& taken) {
    // Formed aside from the names to come: a manual split asked for meanwhile stays pending, and
    // the counter stays where it is, so names queued already keep their order. A time-stamped
    // name takes the next free form of its second; a numbered or given one its first free
    // suffixed form. The writer found the name taken, whatever a look at the folder says.
    const RecordingNamer namer(m_Clock, [&](const std::u16string& p) { return p == taken || nameTaken(p); });
    std::lock_guard lock(m_NameLock);
    if (m_AutoSplit.load() && !CountsNames()) return namer.TimestampedName(m_BaseName, m_Extension);
    return namer.NextFreeName(taken);
}

bool Recorder::CountsNames() const {
    return m_FileCounter >= 0 && !(!m_GivenPath.empty() && m_GivenPath.back() == kSeparator);
}

void Recorder::TakeNextFreeName(int32_t type) {
    std::lock_guard lock(m_NameLock);
    if (m_AutoSplit.load()) {
        FormNextFileName(type, nullptr);
        return;
    }
    m_FilePath = m_Namer.NextFreeName(m_FilePath);
}

// ---- starting ----

bool Recorder::TakeGivenPath(const char16_t* path, std::u16string& given) {
    m_Host.rescanFormat();
    // A running recording keeps its names: its next split file is named after its own path.
    if (!path) {
        logRefusal("no path", u"");
        return false;
    }
    if (m_Recording.load()) {
        logRefusal("a recording is on", path);
        return false;
    }
    given = path;
    std::lock_guard lock(m_NameLock);
    m_GivenPath = given;
    return true;
}

int Recorder::SaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText, int wide) {
    std::u16string given;
    if (!TakeGivenPath(path, given)) return 0;
    if (!IsRecordingPath(given)) {
        logRefusal("not an absolute path inside a folder", given);
        return 0;
    }

    StartRecordingCounters(false);
    const int32_t type = m_Host.streamType();
    const fmt::StreamKind* kind = kindOf(type);
    const std::u16string startExtension = kind ? kind->startExtension : u"";
    {
        std::lock_guard lock(m_NameLock);
        m_VolumeRoot = FolderPart(given);
        m_FileCounter = 0;
        m_MovieUserText = userText ? userText : u"";
        m_MovieWide = wide;
        const size_t lastDot = given.rfind(kDot);
        const size_t lastSeparator = given.rfind(kSeparator);
        if (lastDot == std::u16string::npos) {
            m_Extension = extension ? std::u16string(extension) : startExtension;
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
            m_Extension = startExtension;
            m_FilePath = given + kDot + m_Extension;
            m_ExtensionPending = 1;
        }
    }

    if (type == STREAM_NONE) {
        // Armed: the deferred opening opens the file once the stream kind is known.
        m_Recording.store(1);
        return 1;
    }
    const std::optional<std::u16string> opened = OpenNewRecordingFile(type);
    if (!opened) return 0;
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    m_Recording.store(1);
    return 1;
}

int Recorder::AutoSplitSaveStart(const char16_t* basePath, const char16_t* extension, int startNumber) {
    std::u16string given;
    if (!TakeGivenPath(basePath, given)) return 0;
    {
        std::lock_guard lock(m_NameLock);
        m_Extension = extension ? extension : u"";
    }
    const int32_t type = m_Host.streamType();
    const int32_t bit = fmt::StreamMaskBit(type);
    if (bit != 0 && (m_Host.streamMask() & bit) == 0) {
        logRefusal("the stream kind is not in the mask", given);
        return 0;
    }
    if (!IsRecordingPath(given)) {
        logRefusal("not an absolute path inside a folder", given);
        return 0;
    }

    StartRecordingCounters(true);
    {
        std::lock_guard lock(m_NameLock);
        m_FilePath.clear();
        m_FileCounter = startNumber;
        m_VolumeRoot = FolderPart(given);
    }
    if (isMovie(kindOf(type))) {
        logRefusal("movies are never split", given);
        return 0;
    }
    BuildNextFileName(nullptr);
    m_Recording.store(1);
    if (type == STREAM_NONE) return 1;
    // On failure the recording stays armed: the deferred opening tries again on each poll.
    const std::optional<std::u16string> opened = OpenNewRecordingFile(type);
    if (!opened) return 0;
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    return 1;
}

int Recorder::ManualSplit(const char16_t* name, const char16_t* second) {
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

// ---- the hand-off ----

void Recorder::HandOff(int32_t type, bool detectedNow, std::vector<uint8_t>&& chunk,
                       std::span<const uint8_t> audio) {
    // A poll whose file cannot be opened yet keeps its bytes while the recording's writer is open
    // (after a failed split): they wait in its queue, so the file that opens later starts where the
    // last one ended and no gap opens inside the take. A queue that fills fails the recording.
    if (!CheckDiskSpace() && !m_Writer.IsOpen()) return;
    if (!detectedNow) {
        if (m_Split.framesRecorded.load() > 0) StopRecording(STOP_STREAM_ERROR);
        m_Host.onStreamLost();
        m_Notifier.postStatus(CAPN_FRAMES_RECORDED, static_cast<int32_t>(m_Split.framesRecorded.load()));
        return;
    }
    if (type == STREAM_MJPEG && m_Writer.LargestCount() >= MOVIE_LENGTH_LIMIT)
        StopRecording(STOP_LENGTH_LIMIT);
    // A disk that failed or could not keep up ends the recording rather than losing data silently.
    if (m_Writer.Failed()) StopRecording(STOP_STREAM_ERROR);
    {
        std::lock_guard lock(m_HandOffLock);
        // Only chunks the writer takes are indexed, so the index never describes bytes that were
        // dropped. After a failed split they wait in its queue for the next file, so that file
        // starts where the last one ended, without a gap.
        if (m_Writer.IsOpen() && !chunk.empty()) RecordChunk(type, std::move(chunk), audio);
        ++m_ChunkId;
    }
    m_Notifier.postStatus(CAPN_FRAMES_RECORDED, static_cast<int32_t>(m_Split.framesRecorded.load()));
}

// DV and MPEG-2 TS bytes are whole frames and packets already (the analysis trimmed them).
void Recorder::RecordChunk(int32_t type, std::vector<uint8_t>&& chunk, std::span<const uint8_t> audio) {
    const bool plain = isPlain(kindOf(type));
    int32_t splitOffset = -1;
    uint64_t indexedFrames = 0;
    ChunkFrames frames;
    if (plain) {
        ChunkIndex index = type == STREAM_DV
                               ? IndexDvChunk(m_IndexList, m_ChunkId, chunk)
                               : IndexTsChunk(m_IndexList, m_ChunkId, chunk, m_Host.tsIndexContext());
        indexedFrames = index.frames;
        splitOffset = index.splitOffset;
        frames.starts = std::move(index.frameStarts);
        // A DV file ends on a frame, a transport stream on a packet.
        frames.unitBytes = type == STREAM_DV ? 0 : static_cast<uint32_t>(fmt::kTsPacketSize);
    }
    // A chunk the writer refused (it failed) is not counted as recorded.
    if (m_Writer.QueueVideo(m_ChunkId, std::move(chunk), std::move(frames)))
        m_Split.framesRecorded += indexedFrames;
    if (plain) {
        ApplySplitRules(m_IndexList, m_Split, *this, m_ChunkId, splitOffset);
    } else {
        if (!audio.empty()) {
            std::vector<uint8_t> sound = m_Pool->take(audio.size());
            std::copy(audio.begin(), audio.end(), sound.begin());
            m_Writer.QueueAudio(m_ChunkId, std::move(sound));
        }
        m_Writer.Announce(m_ChunkId);
        m_Split.framesRecorded = m_Writer.IsMovie() ? m_Writer.VideoFrames() : 0;
    }
    PruneIndexList(m_IndexList, m_Split, m_Writer.LastWrittenVideoId());
}

void Recorder::setSplitPoint(ChunkId chunkId, int32_t offset) {
    std::u16string next;
    BuildNextFileName(&next);
    m_Writer.SetSplitPoint(next, chunkId, offset);
}

void Recorder::announce(ChunkId chunkId) { m_Writer.Announce(chunkId); }

ChunkId Recorder::lastWrittenChunk() const { return m_Writer.LastWrittenVideoId(); }

// ---- stopping ----

int Recorder::StopRecordingAfterDrain(int32_t reason, bool onPollThread) {
    // A poll that stops its own recording has handed off its bytes already.
    if (m_Recording.load() && !onPollThread) m_Host.drainBeforeStop();
    return StopRecording(reason);
}

int Recorder::StopRecording(int32_t reason) {
    m_Split.manualSplitPending.store(false);
    {
        // One atomic test-and-clear: of the threads that stop the same recording only one closes it.
        // Under the hand-off lock, so a deferred opening that still saw the recording on has
        // finished before the close below, and none starts after it.
        std::lock_guard lock(m_HandOffLock);
        if (!m_Recording.exchange(0)) return 0;
    }
    if (CloseRecordingFile(framesRecorded())) {
        // Bytes that never reached the disk make the stop an error, whatever asked for it; a disk
        // that took no more is said as full.
        const int32_t said = !m_Writer.Failed()      ? reason
                             : m_Writer.OutOfSpace() ? int32_t(STOP_DISK_FULL)
                                                     : int32_t(STOP_STREAM_ERROR);
        m_Notifier.postStatus(CAPN_RECORDING_STOPPED, said);
    }
    return 1;
}

int Recorder::CloseRecordingFile(int64_t frames) {
    // Whatever the stream type is by now: an open writer is closed.
    if (!m_Writer.IsOpen()) return 0;
    // The file actually written: after a split it is not the one the recording started with.
    const std::u16string path = m_Writer.Path();
    const bool movie = m_Writer.IsMovie();
    m_Writer.Close();
    // The file's own count, as the writer saw its frames reach it: the last file of a split
    // recording holds only its own, and a write error keeps only whole frames.
    frames = static_cast<int64_t>(m_Writer.FileFrames());
    if (movie) m_Split.framesRecorded = static_cast<uint64_t>(frames);
    m_Notifier.postStatus(CAPN_FILE_CLOSED, static_cast<int32_t>(frames));
    PostTrueFrameCount();

    // A file deleted under the recording is a fault, reported as such; a file that has its name now
    // (the folder made again, the name used anew) is someone else's and stays.
    if (m_Writer.FileRemoved()) return 1;
    // Measured after the writer wrote what it had queued. A movie without a picture is as empty as
    // a plain file without a byte: its header describes nothing.
    const std::string utf8 = plat::toUtf8(path);
    const bool empty = movie ? frames == 0 : plat::fileSize(utf8).value_or(1) == 0;
    if (!empty || !plat::fileExists(utf8)) return 1;
    if (!plat::deleteFile(utf8)) return 0;
    {
        std::lock_guard lock(m_NameLock);
        if (m_FileCounter > 0) --m_FileCounter;  // the number is used again
    }
    m_Notifier.sendText(CAPN_FILE_DELETED, path);
    return 1;
}

// Frames counted as recorded that no file holds (a write error cut a file back, a file was
// deleted, chunks were left unwritten) come off the running count, and the program is told.
void Recorder::PostTrueFrameCount() {
    const uint64_t lost = m_Writer.FramesLost();
    if (lost == 0) return;
    uint64_t recorded = m_Split.framesRecorded.load();
    recorded -= std::min(lost, recorded);
    m_Split.framesRecorded.store(recorded);
    m_Notifier.postStatus(CAPN_FRAMES_RECORDED, static_cast<int32_t>(recorded));
}

void Recorder::OnDeviceRemoved(bool hasDevice, const std::function<void()>& whileLocked) {
    bool closing = false;
    bool stopped = false;
    {
        // Decided before the file closes, under the hand-off lock: the deferred opening opens no
        // file for the device that is gone, so none while the close runs.
        std::lock_guard lock(m_HandOffLock);
        closing = m_Recording.load() && hasDevice;
        stopped = closing && !m_AutoSplit.load() && m_Recording.exchange(0);
        whileLocked();
    }
    if (!closing) return;
    m_Writer.Close();
    m_Notifier.postStatus(CAPN_FILE_CLOSED, static_cast<int32_t>(m_Writer.FileFrames()));
    PostTrueFrameCount();
    // An automatic-split recording stays armed: the deferred opening opens a new file when a
    // stream comes back, whichever way it comes back. Its name is formed now, so the file just
    // closed is never opened (and truncated) again.
    if (!stopped) BuildNextFileName(nullptr);
    if (stopped) m_Notifier.postStatus(CAPN_RECORDING_STOPPED, STOP_DECK);
}

// ---- names ----

int Recorder::BuildNextFileName(std::u16string* next) {
    const int32_t type = m_Host.streamType();
    std::lock_guard lock(m_NameLock);
    FormNextFileName(type, next);
    return 1;
}

void Recorder::FormNextFileName(int32_t type, std::u16string* next) {
    if (m_Split.manualSplitPending.exchange(false)) {
        m_BaseName = m_ManualSplitName;
    } else {
        m_FilePath = m_GivenPath;
        m_BaseName = m_GivenPath;
    }
    if (const fmt::StreamKind* kind = kindOf(type)) m_Extension = kind->splitExtension;

    const bool counterMode = CountsNames();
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

// ---- free space and the deferred opening ----

int Recorder::CheckDiskSpace() {
    std::u16string folder;
    {
        std::lock_guard lock(m_NameLock);
        folder = m_VolumeRoot;
    }
    // A failed query keeps the recording going: the open file takes the bytes whatever the query
    // says (a renamed folder cannot be queried, yet the file in it is still written), and the
    // guard asks again next poll; dropping the poll would lose delivered bytes silently.
    if (m_Guard.Check(folder) == FreeSpaceGuard::Verdict::Full) {
        if (m_Recording.load()) {
            plat::log(plat::LogLevel::Warn, kLog, "recording stopped: the disk of %s is full",
                      plat::toUtf8(folder).c_str());
            StopRecording(STOP_DISK_FULL);
        }
        return 0;
    }
    const int32_t type = m_Host.streamType();
    const fmt::StreamKind* kind = kindOf(type);
    if (m_Writer.IsFileOpen() || !kind) return 1;
    return OpenDeferredFile(type);
}

// A recording armed before the stream kind was known, or left without a file by a device removal
// or a failed opening.
int Recorder::OpenDeferredFile(int32_t type) {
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
                if (const fmt::StreamKind* kind = kindOf(type)) m_Extension = kind->splitExtension;
                const std::u16string stem = m_FilePath.substr(0, m_FilePath.size() - 1);
                m_FilePath =
                    m_FileCounter == -1 ? m_Namer.UniquePath(stem, m_Extension) : stem + kDot + m_Extension;
            }
        }
        opened = OpenNewRecordingFile(type);
        if (!opened) return 0;
    }
    m_Notifier.sendText(CAPN_FILE_OPENED, *opened);
    return 1;
}

}  // namespace capture
