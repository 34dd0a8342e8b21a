// Plain recording files with byte-exact splits.
#include "PlainFileSink.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Log.h"
#include "Utf16.h"
#include "WriterCore.h"

namespace capture {
namespace {
constexpr const char* kLog = "writer";
}  // namespace

PlainFileSink::PlainFileSink(WriterCore& core, std::unique_ptr<WriterFile> file)
    : m_Core(core), m_File(std::move(file)) {}

bool PlainFileSink::Reopen(std::unique_ptr<WriterFile> file) {
    if (m_File) return false;
    m_File = std::move(file);
    m_Pos = 0;
    return true;
}

bool PlainFileSink::Write(WriterFile& file, const ChunkItem& item, size_t from, size_t to) {
    const std::span<const uint8_t> bytes = std::span<const uint8_t>(item.bytes).subspan(from, to - from);
    if (file.writeAt(m_Pos, bytes)) {
        Advance(bytes.size(), item.frames.countIn(from, to));
        return true;
    }
    m_Core.FailIo("writing", m_Core.CurrentPath());
    // A full disk may have taken part of the write: the file ends on its last whole frame or
    // packet, so it holds only units that can be read back, and counts only those.
    const uint64_t size = file.size().value_or(m_Pos);
    const size_t reached =
        from + static_cast<size_t>(std::min<uint64_t>(size > m_Pos ? size - m_Pos : 0, bytes.size()));
    const size_t keep = item.frames.wholeEnd(from, reached);
    if (!file.truncate(m_Pos + (keep - from))) {
        plat::log(plat::LogLevel::Error, kLog, "%s cannot be cut back to its last whole unit at %llu bytes",
                  plat::toUtf8(m_Core.CurrentPath()).c_str(),
                  static_cast<unsigned long long>(m_Pos + keep - from));
        return false;
    }
    Advance(keep - from, item.frames.countIn(from, keep));
    return false;
}

void PlainFileSink::Advance(uint64_t bytes, uint64_t frames) {
    m_Pos += bytes;
    m_Core.bytesWritten.fetch_add(bytes);
    m_Core.currentFileBytes.store(m_Pos);
    m_Core.fileFrames.fetch_add(frames);
    m_Core.framesWritten.fetch_add(frames);
}

std::unique_ptr<WriterFile> PlainFileSink::CreateSplitFile(std::u16string& path) {
    WriterCore& c = m_Core;
    // Names taken by other recordings between naming and creation; each try names a free one.
    constexpr int kNameAttempts = 100;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        errno = 0;
        if (auto file = c.fs.open(plat::toUtf8(path), WriterFileSystem::Mode::Create)) return file;
        if (errno != EEXIST || c.abandoned.load()) return nullptr;
        const std::u16string taken = path;
        path = c.FreeNameFor(taken);
        plat::log(plat::LogLevel::Info, kLog, "split file %s exists; the split goes to %s",
                  plat::toUtf8(taken).c_str(), plat::toUtf8(path).c_str());
        if (path.empty() || path == taken) break;
    }
    errno = EEXIST;
    return nullptr;
}

void PlainFileSink::WriteVideo(std::unique_ptr<ChunkItem> video, std::vector<SplitPoint> cuts, bool) {
    WriterFile* file = nullptr;
    {
        std::lock_guard g(m_Core.lock);
        file = m_File.get();
    }
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const SplitPoint& a, const SplitPoint& b) { return a.offset < b.offset; });
    const int64_t id = video->id;
    // A file deleted under the recording takes writes without complaint; they would be lost.
    if (!m_Core.StillNamed(*file, m_Core.CurrentPath())) return m_Core.Recycle(std::move(video));
    if (WriteItem(file, std::move(video), std::move(cuts))) m_Core.lastWrittenVideo.store(id);
}

bool PlainFileSink::WriteItem(WriterFile* file, std::unique_ptr<ChunkItem> item,
                              std::vector<SplitPoint> cuts) {
    WriterCore& c = m_Core;
    const size_t length = item->bytes.size();
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const auto& cut = cuts[i];
        const size_t at = static_cast<size_t>(
            std::clamp<int64_t>(cut.offset, static_cast<int64_t>(from), static_cast<int64_t>(length)));
        if (!Write(*file, *item, from, at)) return false;
        from = at;
        std::unique_ptr<WriterFile> old;
        std::u16string oldPath;
        uint64_t oldBytes = 0;
        {
            std::lock_guard g(c.lock);
            old = std::move(m_File);
            oldPath = c.path;
            oldBytes = m_Pos;
        }
        if (!c.StillNamed(*old, oldPath)) {
            old->close();
            return false;
        }
        if (!old->close()) {
            c.FailIo("closing", oldPath);
            return false;
        }
        // Each file's own count: the frames that reached it.
        if (!c.abandoned.load() && oldBytes != 0)
            c.notifier.postStatus(CAPN_FILE_CLOSED, static_cast<int32_t>(c.fileFrames.load()));
        if (oldBytes != 0) c.closedFiles.emplace_back(oldPath, c.fileFrames.load());
        // A split before anything reached the file leaves no empty file behind.
        if (oldBytes == 0) c.fs.remove(plat::toUtf8(oldPath));
        std::u16string nextPath = cut.path;
        auto next = CreateSplitFile(nextPath);
        if (!next) {
            const int error = errno;
            plat::log(plat::LogLevel::Warn, kLog,
                      "split file %s cannot be created: %s; the recording goes on once a file opens",
                      plat::toUtf8(nextPath).c_str(), std::generic_category().message(error).c_str());
            // The next name comes first; the path and the closed state then change in one step.
            // The deferred opening opens a file once none is open, so it opens the name the
            // writer holds, and the writer's path always names the file that is open.
            const std::u16string nextName = c.abandoned.load() ? std::u16string() : c.NextName();
            std::lock_guard g(c.lock);
            c.path = nextName;
            c.fileOpen.store(false);
            // The rest waits at the head of the queue, so the next file still begins at the split
            // point; later split points of the chunk wait with it, at their places in the rest.
            for (size_t j = cuts.size(); j-- > i + 1;) {
                SplitPoint later = cuts[j];
                later.offset -= static_cast<int64_t>(from);
                c.splits.push_front(std::move(later));
            }
            item->bytes.erase(item->bytes.begin(), item->bytes.begin() + static_cast<ptrdiff_t>(from));
            item->frames.dropFront(from);
            c.fileFrames.store(0);
            c.videoQueue.pushFront(std::move(item));
            return false;
        }
        file = next.get();
        {
            std::lock_guard g(c.lock);
            m_File = std::move(next);
            m_Pos = 0;
            c.currentFileBytes.store(0);
            c.fileFrames.store(0);
            c.path = nextPath;
        }
        if (!c.abandoned.load()) c.notifier.sendText(CAPN_SPLIT_FILE_OPENED, nextPath);
    }
    const bool written = Write(*file, *item, from, length);
    c.Recycle(std::move(item));
    return written;
}

bool PlainFileSink::Close() {
    std::unique_ptr<WriterFile> file;
    std::u16string path;
    {
        std::lock_guard g(m_Core.lock);
        file = std::move(m_File);
        path = m_Core.path;
    }
    if (!file) return true;
    const bool named = m_Core.StillNamed(*file, path);
    return file->close() && named;
}

}  // namespace capture
