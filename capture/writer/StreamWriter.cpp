// Recording writer: queues, writer thread, plain files with byte-exact splits, movie cycles.
#include "StreamWriter.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <mutex>
#include <vector>

#include "CPtrQueue.h"
#include "Log.h"
#include "MovieFile.h"
#include "Utf16.h"

namespace capture {
namespace {

constexpr const char* kLog = "writer";

struct SplitPoint {
    int64_t chunkId;
    int64_t offset;
    std::u16string path;
};

}  // namespace

struct CStreamWriter::Core {
    Core(CaptureNotifier& n, IWriterHost& h, const WriterOptions& o)
        : notifier(n),
          host(h),
          options(o),
          fs(o.fileSystem ? *o.fileSystem : platFileSystem()),
          clock(o.clock ? *o.clock : plat::systemClock()),
          movie(fs) {}

    CaptureNotifier& notifier;
    IWriterHost& host;
    const WriterOptions options;
    WriterFileSystem& fs;
    const plat::Clock& clock;

    mutable std::mutex lock;        // the writer lock
    CPtrQueue videoQueue;           // guarded by lock
    CPtrQueue audioQueue;           // guarded by lock
    std::deque<SplitPoint> splits;  // guarded by lock; chunk-id order
    int64_t announcedVideo = -1;    // guarded by lock
    int64_t announcedAudio = -1;    // guarded by lock
    std::u16string path;            // guarded by lock
    std::string userText;           // guarded by lock; UTF-8
    // The pointer is swapped under lock; the file itself is written by the writer thread only
    // (and by Close after the thread ended). Installed only while null, so a pointer the thread
    // took under the lock stays valid while it writes.
    std::unique_ptr<WriterFile> mainFile;  // guarded by lock
    uint64_t mainPos = 0;                  // owner of mainFile
    CMovieFile movie;                      // writer thread; open/close while no thread runs

    std::atomic<bool> open{false};
    std::atomic<bool> fileOpen{false};
    std::atomic<bool> isMovie{false};
    std::atomic<bool> abandoned{false};  // a stop timed out; the thread must end without callbacks
    std::atomic<int32_t> streamType{STREAM_NONE};
    std::atomic<int64_t> lastWrittenVideo{-1};
    std::atomic<int64_t> lastWrittenAudio{-1};
    std::atomic<uint32_t> videoFrames{0};
    std::atomic<uint32_t> largestCount{0};
    std::atomic<uint64_t> bytesWritten{0};
    std::atomic<uint64_t> currentFileBytes{0};
    std::atomic<int32_t> failure{static_cast<int32_t>(WriterFailure::None)};

    // The first failure is kept and logged in words.
    void Fail(WriterFailure why, const std::string& reason) {
        int32_t none = static_cast<int32_t>(WriterFailure::None);
        if (failure.compare_exchange_strong(none, static_cast<int32_t>(why)))
            plat::log(plat::LogLevel::Error, kLog, "recording failed: %s", reason.c_str());
    }
    // A file operation failed; errno says why (read first, before anything can change it).
    void FailIo(const char* action, const std::u16string& file) {
        const int error = errno;
        Fail(WriterFailure::WriteError,
             std::string(action) + " " + plat::toUtf8(file) + ": " + std::generic_category().message(error));
    }
    std::u16string CurrentPath() const {
        std::lock_guard g(lock);
        return path;
    }
    bool Failed() const { return failure.load() != static_cast<int32_t>(WriterFailure::None); }

    template <typename Bytes>
    int Queue(CPtrQueue& queue, int64_t chunkId, Bytes&& bytes) {
        if (bytes.empty()) return 0;
        std::lock_guard g(lock);
        if (!open.load() || Failed()) return 0;
        if (!queue.push(chunkId, std::forward<Bytes>(bytes), options.maxQueuedChunks, options.maxQueuedBytes)) {
            Fail(WriterFailure::QueueFull, "the disk did not keep up with the capture (queue full)");
            return 0;
        }
        return 1;
    }

    // A written chunk's buffer serves the capture thread again.
    void Recycle(std::unique_ptr<ChunkItem> item) {
        if (item && options.bufferPool) options.bufferPool->give(std::move(item->bytes));
    }

    void ResetIds() {
        announcedVideo = announcedAudio = -1;
        lastWrittenVideo.store(-1);
        lastWrittenAudio.store(-1);
        splits.clear();
    }

    bool WritePlain(WriterFile& file, std::span<const uint8_t> bytes) {
        if (!file.writeAt(mainPos, bytes)) {
            FailIo("writing", CurrentPath());
            return false;
        }
        mainPos += bytes.size();
        bytesWritten.fetch_add(bytes.size());
        currentFileBytes.store(mainPos);
        return true;
    }

    // Writes a plain chunk, switching files at each of its split points. False when the chunk
    // did not reach a file completely.
    bool WritePlainItem(WriterFile* file, std::unique_ptr<ChunkItem> item, std::vector<SplitPoint> cuts) {
        const std::span<const uint8_t> bytes(item->bytes);
        size_t from = 0;
        for (size_t i = 0; i < cuts.size(); ++i) {
            const auto& cut = cuts[i];
            const size_t at = static_cast<size_t>(std::clamp<int64_t>(cut.offset, static_cast<int64_t>(from),
                                                                      static_cast<int64_t>(bytes.size())));
            if (!WritePlain(*file, bytes.subspan(from, at - from))) return false;
            from = at;
            std::unique_ptr<WriterFile> old;
            std::u16string oldPath;
            uint64_t oldBytes = 0;
            {
                std::lock_guard g(lock);
                old = std::move(mainFile);
                oldPath = path;
                oldBytes = mainPos;
            }
            if (!old->close()) {
                FailIo("closing", oldPath);
                return false;
            }
            // A split before anything reached the file leaves no empty file behind.
            if (oldBytes == 0) fs.remove(plat::toUtf8(oldPath));
            auto next = fs.open(plat::toUtf8(cut.path), WriterFileSystem::Mode::Create);
            if (!next) {
                const int error = errno;
                plat::log(plat::LogLevel::Warn, kLog, "split file %s cannot be created: %s",
                          plat::toUtf8(cut.path).c_str(), std::generic_category().message(error).c_str());
                // The next name comes first; the path and the closed state then change in one step.
                // The free-space guard opens a file once none is open, so it opens the name the
                // writer holds, and the writer's path always names the file that is open.
                const std::u16string nextName =
                    abandoned.load() ? std::u16string() : host.BuildNextFileName();
                std::lock_guard g(lock);
                path = nextName;
                fileOpen.store(false);
                // The rest waits at the head of the queue, so the next file still begins at
                // the split point; later split points of the chunk wait with it.
                for (size_t j = cuts.size(); j-- > i + 1;) splits.push_front(cuts[j]);
                item->bytes.erase(item->bytes.begin(), item->bytes.begin() + static_cast<ptrdiff_t>(from));
                videoQueue.pushFront(std::move(item));
                return false;
            }
            file = next.get();
            {
                std::lock_guard g(lock);
                mainFile = std::move(next);
                mainPos = 0;
                currentFileBytes.store(0);
                path = cut.path;
            }
            if (!abandoned.load()) notifier.sendText(CAPN_SPLIT_FILE_OPENED, cut.path);
        }
        const bool written = WritePlain(*file, bytes.subspan(from));
        Recycle(std::move(item));
        return written;
    }

    // Movie: the pictures of one video chunk and at most one audio chunk, then the side-file
    // snapshot and the mdat size patch.
    void WriteMovieCycle(std::unique_ptr<ChunkItem> videoItem, bool closing) {
        const ChunkItem& video = *videoItem;
        std::unique_ptr<ChunkItem> audio;
        {
            std::lock_guard g(lock);
            movie.SetUserText(userText);
            const ChunkItem* head = audioQueue.head();
            if (head && (closing || head->id <= announcedAudio)) audio = audioQueue.pop();
        }
        bool ok = movie.WriteVideoChunk(video.bytes);
        if (ok) lastWrittenVideo.store(video.id);
        if (ok && audio) {
            ok = movie.WriteAudioChunk(audio->bytes);
            if (ok) lastWrittenAudio.store(audio->id);
        }
        if (!ok) FailIo("writing", CurrentPath());
        if (!movie.FinishCycle()) FailIo("writing", CurrentPath());
        videoFrames.store(movie.videoFrames());
        largestCount.store(movie.largestCount());
        bytesWritten.store(movie.mdatSize() - 8);
        currentFileBytes.store(movie.mdatSize() + kMovMdatOffset);
        Recycle(std::move(videoItem));
        Recycle(std::move(audio));
    }

    // Takes and writes the next video chunk when the gate allows (always when closing). True
    // when a chunk was taken.
    bool WriteNext(bool closing) {
        std::unique_ptr<ChunkItem> item;
        std::vector<SplitPoint> cuts;
        WriterFile* file = nullptr;
        const bool movieMode = isMovie.load();
        {
            std::lock_guard g(lock);
            if (Failed() || videoQueue.empty()) return false;
            if (!movieMode && !mainFile) return false;
            const int64_t head = videoQueue.head()->id;
            const bool catchUp = head >= announcedVideo + kCatchUpDistance;
            if (!closing && !catchUp && head > announcedVideo) return false;
            item = videoQueue.pop();
            while (!splits.empty() && splits.front().chunkId < item->id) splits.pop_front();  // stale
            while (!splits.empty() && splits.front().chunkId == item->id) {
                cuts.push_back(std::move(splits.front()));
                splits.pop_front();
            }
            file = mainFile.get();
        }
        if (movieMode) {
            WriteMovieCycle(std::move(item), closing);
            return true;
        }
        std::stable_sort(cuts.begin(), cuts.end(),
                         [](const SplitPoint& a, const SplitPoint& b) { return a.offset < b.offset; });
        const int64_t id = item->id;
        if (WritePlainItem(file, std::move(item), std::move(cuts))) lastWrittenVideo.store(id);
        return true;
    }

    // Audio still queued after the last video chunk (closing only).
    bool WriteNextAudio() {
        std::unique_ptr<ChunkItem> audio;
        {
            std::lock_guard g(lock);
            if (Failed() || !isMovie.load()) return false;
            audio = audioQueue.pop();
        }
        if (!audio) return false;
        if (movie.WriteAudioChunk(audio->bytes))
            lastWrittenAudio.store(audio->id);
        else
            FailIo("writing", CurrentPath());
        if (!movie.FinishCycle()) FailIo("writing", CurrentPath());
        largestCount.store(movie.largestCount());
        bytesWritten.store(movie.mdatSize() - 8);
        Recycle(std::move(audio));
        return true;
    }

    void RunCycle() { WriteNext(false); }

    // Close: everything queued goes to the file, gates aside, until the drain time runs out.
    void Drain() {
        if (abandoned.load()) return;
        const uint32_t start = clock.milliseconds();
        auto inTime = [&] {
            return !abandoned.load() && clock.milliseconds() - start < options.closeDrainMs;
        };
        while (inTime() && WriteNext(true)) {
        }
        while (inTime() && WriteNextAudio()) {
        }
    }

    void ThreadBody(plat::WorkerThread& self) {
        uint32_t noted = clock.milliseconds();
        while (!self.stopRequested()) {
            RunCycle();
            if (abandoned.load()) return;  // left behind by a timed-out stop: touch nothing more
            const uint32_t spent = clock.milliseconds() - noted;
            const uint32_t wait = spent < kCycleMs ? kCycleMs - spent : kShortWaitMs;
            noted = clock.milliseconds();
            if (self.waitForStop(wait)) break;
        }
        Drain();
    }
};

CStreamWriter::CStreamWriter(CaptureNotifier& notifier, IWriterHost& host, WriterOptions options)
    : m_Notifier(notifier),
      m_Host(host),
      m_Options(options),
      m_Core(std::make_shared<Core>(notifier, host, options)) {}

CStreamWriter::~CStreamWriter() { Close(); }

bool CStreamWriter::StartThread() {
    if (!m_Options.runThread || (m_Thread && m_Thread->running())) return true;  // never a second thread
    m_Thread = std::make_unique<plat::WorkerThread>(
        "writer", [c = core()](plat::WorkerThread& self) { c->ThreadBody(self); },
        plat::ThreadPriority::Lowest);
    return m_Thread->start();
}

int CStreamWriter::OpenPlain(int32_t streamType, std::u16string_view path) {
    if (streamType != STREAM_DV && streamType != STREAM_MPEG2TS) return 0;
    std::lock_guard life(m_LifeLock);
    if (!StartPlainLocked(path)) return 0;
    core()->streamType.store(streamType);
    return 1;
}

int CStreamWriter::StartPlain(std::u16string_view path) {
    std::lock_guard life(m_LifeLock);
    return StartPlainLocked(path);
}

int CStreamWriter::StartPlainLocked(std::u16string_view path) {
    const auto held = core();
    Core& c = *held;
    if (c.fileOpen.load() || (c.open.load() && c.isMovie.load())) return 0;
    auto file = c.fs.open(plat::toUtf8(path), WriterFileSystem::Mode::Create);
    if (!file) return 0;
    const bool resumed = c.open.load();  // a file again after a failed split: same recording, same thread
    {
        std::lock_guard g(c.lock);
        c.path = path;
        c.mainFile = std::move(file);
        c.mainPos = 0;
        if (!resumed) {
            c.ResetIds();
            c.videoQueue.clear();
            c.audioQueue.clear();
            c.bytesWritten.store(0);
            c.failure.store(static_cast<int32_t>(WriterFailure::None));
        }
        c.currentFileBytes.store(0);
        c.isMovie.store(false);
        c.fileOpen.store(true);
        c.open.store(true);
    }
    if (!StartThread()) {
        plat::log(plat::LogLevel::Error, kLog, "writer thread cannot start");
        std::lock_guard g(c.lock);
        c.mainFile->close();
        c.mainFile.reset();
        c.fileOpen.store(false);
        c.open.store(false);
        return 0;
    }
    return 1;
}

int CStreamWriter::OpenMovie(const StreamFormatRecord* format, std::u16string_view path, int32_t streamType,
                             int32_t wide) {
    if (streamType != STREAM_YUV422 && streamType != STREAM_MJPEG) return 0;
    std::lock_guard life(m_LifeLock);
    if (!format || core()->open.load()) return 0;
    return StartMovie(path, *format, streamType, wide);
}

int CStreamWriter::StartMovie(std::u16string_view path, const StreamFormatRecord& format, int32_t streamType,
                              int32_t wide) {
    const auto held = core();
    Core& c = *held;
    const auto created = static_cast<uint32_t>(c.clock.wallSeconds() + kMovEpochOffset);
    if (!c.movie.Open(plat::toUtf8(path), format, streamType, wide, created)) return 0;
    {
        std::lock_guard g(c.lock);
        c.path = path;
        c.ResetIds();
        c.videoQueue.clear();
        c.audioQueue.clear();
        c.videoFrames.store(0);
        c.largestCount.store(0);
        c.bytesWritten.store(0);
        c.currentFileBytes.store(kMovFileHeaderSize);
        c.failure.store(static_cast<int32_t>(WriterFailure::None));
        c.streamType.store(streamType);
        c.isMovie.store(true);
        c.fileOpen.store(true);
        c.open.store(true);
    }
    if (!StartThread()) {
        plat::log(plat::LogLevel::Error, kLog, "writer thread cannot start");
        c.open.store(false);
        c.fileOpen.store(false);
        c.movie.Close();
        c.fs.remove(plat::toUtf8(path));
        return 0;
    }
    return 1;
}

int CStreamWriter::SetUserText(const char16_t* text) {
    const auto c = core();
    std::lock_guard g(c->lock);
    c->userText = text ? plat::toUtf8(text) : std::string();
    return 1;
}

int CStreamWriter::QueueVideo(uint32_t length, int64_t chunkId, const uint8_t* bytes) {
    if (!bytes) return 0;
    const auto c = core();
    return c->Queue(c->videoQueue, chunkId, std::span<const uint8_t>(bytes, length));
}

int CStreamWriter::QueueAudio(uint32_t length, int64_t chunkId, const uint8_t* bytes) {
    if (!bytes) return 0;
    const auto c = core();
    return c->Queue(c->audioQueue, chunkId, std::span<const uint8_t>(bytes, length));
}

int CStreamWriter::QueueVideo(int64_t chunkId, std::vector<uint8_t>&& bytes) {
    const auto c = core();
    return c->Queue(c->videoQueue, chunkId, std::move(bytes));
}

int CStreamWriter::QueueAudio(int64_t chunkId, std::vector<uint8_t>&& bytes) {
    const auto c = core();
    return c->Queue(c->audioQueue, chunkId, std::move(bytes));
}

int CStreamWriter::SetSplitPoint(std::u16string_view nextPath, int64_t chunkId, int64_t offset) {
    const auto c = core();
    std::lock_guard g(c->lock);
    c->splits.push_back({chunkId, offset, std::u16string(nextPath)});
    return 1;
}

int CStreamWriter::Announce(int64_t chunkId) {
    const auto c = core();
    std::lock_guard g(c->lock);
    c->announcedVideo = chunkId;
    if (c->isMovie.load()) c->announcedAudio = chunkId;
    return 1;
}

void CStreamWriter::RunCycle() { core()->RunCycle(); }

void CStreamWriter::Close() {
    std::lock_guard life(m_LifeLock);
    const auto held = core();
    Core& c = *held;
    {
        std::lock_guard g(c.lock);
        if (!c.open.load()) return;
        c.open.store(false);  // queue calls from now on are refused
        c.streamType.store(STREAM_NONE);
    }
    // The thread writes what is queued before it ends. The wait goes through WorkerThread::stop,
    // which keeps handling messages sent to this thread's ports, so a split notification the
    // thread is sending cannot stall it.
    bool ended = true;
    if (m_Thread) {
        ended = m_Thread->stop(std::chrono::milliseconds(m_Options.stopBoundMs));
        m_Thread.reset();
    } else {
        c.Drain();
    }
    if (!ended) {
        // The thread still holds the files; they stay with it and the next recording starts on
        // a fresh core.
        c.abandoned.store(true);
        c.Fail(WriterFailure::StopTimeout, "the writer thread did not end in time; its files are left to it");
        auto fresh = std::make_shared<Core>(m_Notifier, m_Host, m_Options);
        fresh->failure.store(static_cast<int32_t>(WriterFailure::StopTimeout));
        fresh->currentFileBytes.store(c.currentFileBytes.load());
        fresh->bytesWritten.store(c.bytesWritten.load());
        m_Core.store(std::move(fresh));
        return;
    }
    bool ok = true;
    if (c.isMovie.load()) {
        {
            std::lock_guard g(c.lock);
            c.movie.SetUserText(c.userText);
        }
        ok = c.movie.Close();
    } else {
        std::unique_ptr<WriterFile> file;
        {
            std::lock_guard g(c.lock);
            file = std::move(c.mainFile);
        }
        if (file) ok = file->close();
    }
    if (!ok) c.FailIo("closing", c.CurrentPath());
    std::lock_guard g(c.lock);
    // What the drain could not write (its time ran out, or no file was open after a failed split)
    // is lost with the queues: the recording failed.
    if (!c.videoQueue.empty() || !c.audioQueue.empty())
        c.Fail(WriterFailure::QueueFull, "chunks were left unwritten when the recording closed");
    c.fileOpen.store(false);
    c.isMovie.store(false);
    c.audioQueue.clear();
    c.videoQueue.clear();
    c.splits.clear();
}

bool CStreamWriter::IsOpen() const { return core()->open.load(); }
bool CStreamWriter::IsFileOpen() const { return core()->fileOpen.load(); }
bool CStreamWriter::IsMovie() const { return core()->isMovie.load(); }
int32_t CStreamWriter::StreamType() const { return core()->streamType.load(); }
std::u16string CStreamWriter::Path() const {
    const auto c = core();
    std::lock_guard g(c->lock);
    return c->path;
}
int64_t CStreamWriter::LastWrittenVideoId() const { return core()->lastWrittenVideo.load(); }
int64_t CStreamWriter::LastWrittenAudioId() const { return core()->lastWrittenAudio.load(); }
uint32_t CStreamWriter::VideoFrames() const { return core()->videoFrames.load(); }
uint32_t CStreamWriter::LargestCount() const { return core()->largestCount.load(); }
uint64_t CStreamWriter::BytesWritten() const { return core()->bytesWritten.load(); }
uint64_t CStreamWriter::CurrentFileBytes() const { return core()->currentFileBytes.load(); }
WriterFailure CStreamWriter::Failure() const { return static_cast<WriterFailure>(core()->failure.load()); }

}  // namespace capture
