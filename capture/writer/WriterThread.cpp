// The recording writer thread: queues, announcement gate, drain, bounded stop and failure state.
#include "WriterThread.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "CPtrQueue.h"
#include "Log.h"
#include "MovieSink.h"
#include "PlainFileSink.h"
#include "Utf16.h"
#include "WriterCore.h"

namespace capture {
namespace {

constexpr const char* kLog = "writer";

}  // namespace

// The kept options drop freeNameFor, so that callback lives only in the member guarded by
// callbackLock, where DropCallbacks can clear it. File system and clock fall back to the platform
// ones when the options give none.
WriterCore::WriterCore(CaptureNotifier& n, const WriterThread::NameSource& names, const WriterOptions& o)
    : notifier(n),
      options([&] {
          WriterOptions kept = o;
          kept.freeNameFor = nullptr;
          return kept;
      }()),
      fs(o.fileSystem ? *o.fileSystem : platFileSystem()),
      clock(o.clock ? *o.clock : plat::systemClock()),
      nameSource(names),
      freeNameFor(o.freeNameFor) {}

// Once DropCallbacks has run, this returns an empty name without calling into the owner.
std::u16string WriterCore::NextName() {
    std::lock_guard g(callbackLock);
    return nameSource ? nameSource() : std::u16string();
}

std::u16string WriterCore::FreeNameFor(const std::u16string& taken) {
    std::lock_guard g(callbackLock);
    // The owner's free-name callback is tried first, then the plain name source, then an empty
    // name.
    return freeNameFor ? freeNameFor(taken) : nameSource ? nameSource() : std::u16string();
}

void WriterCore::DropCallbacks() {
    // Taking callbackLock waits for any callback already running, so neither callback can be
    // entered once this returns.
    std::lock_guard g(callbackLock);
    nameSource = nullptr;
    freeNameFor = nullptr;
}

bool WriterCore::Fail(WriterFailure why, const std::string& reason) {
    int32_t none = static_cast<int32_t>(WriterFailure::None);
    // The compare-exchange from None keeps only the first failure; later calls return false and
    // log nothing. Only ResetRecording sets it back to None.
    if (!failure.compare_exchange_strong(none, static_cast<int32_t>(why))) return false;
    plat::log(plat::LogLevel::Error, kLog, "recording failed: %s", reason.c_str());
    return true;
}

void WriterCore::FailIo(const char* action, const std::u16string& file) {
    // The error code is captured before building the message, because the conversion and
    // formatting may change errno.
    const int error = errno;
    // Only the failure that was recorded first can set outOfSpace, so a later full-disk error
    // never relabels an earlier failure.
    const bool first = Fail(WriterFailure::WriteError, std::string(action) + " " + plat::toUtf8(file) + ": " +
                                                           std::generic_category().message(error));
    // The program says a full disk as such, not as a fault of the stream.
    if (first && (error == ENOSPC || error == EDQUOT)) outOfSpace.store(true);
}

bool WriterCore::StillNamed(bool named, const std::u16string& name) {
    if (named) return true;
    fileRemoved.store(true);
    Fail(WriterFailure::WriteError, "the recording file " + plat::toUtf8(name) +
                                        " was deleted (alone or with its folder) while it was recorded; "
                                        "what it held is lost");
    // The current file's frames are taken out and zeroed, with the subtraction clamped so the
    // count never wraps. For example, 100 written and 40 in this file leaves 60; 30 written and 40
    // in this file leaves 0.
    framesWritten.fetch_sub(std::min(framesWritten.load(), fileFrames.exchange(0)));
    // Files closed earlier in the recording may have gone with the folder: they hold nothing either.
    for (const auto& [closed, frames] : closedFiles)
        if (!fs.exists(plat::toUtf8(closed))) framesWritten.fetch_sub(std::min(framesWritten.load(), frames));
    // Cleared so that a later call never subtracts the same closed files twice.
    closedFiles.clear();
    return false;
}

std::u16string WriterCore::CurrentPath() const {
    std::lock_guard g(lock);
    return path;
}

void WriterCore::Recycle(std::unique_ptr<ChunkItem> item) {
    // Without a buffer pool the bytes are simply freed with the item.
    if (item && options.bufferPool) options.bufferPool->give(std::move(item->bytes));
}

namespace {

template <typename Bytes>
int Queue(WriterCore& c, CPtrQueue& queue, int64_t chunkId, Bytes&& bytes, ChunkFrames frames = {}) {
    // Empty chunks are refused before the lock is taken. A refused chunk returns 0, as does any
    // chunk queued once the writer is closed or failed.
    if (bytes.empty()) return 0;
    std::lock_guard g(c.lock);
    if (!c.open.load() || c.Failed()) return 0;
    // The frame count is read before the frames are moved into the queue.
    const size_t frameCount = frames.starts.size();
    if (!queue.push(chunkId, std::forward<Bytes>(bytes), c.options.maxQueuedChunks, c.options.maxQueuedBytes,
                    std::move(frames))) {
        // Once this failure is set, every later Queue and WriteNext stops at the Failed check.
        // framesQueued counts only the chunks that were accepted.
        c.Fail(WriterFailure::QueueFull, "the disk did not keep up with the capture (queue full)");
        return 0;
    }
    c.framesQueued.fetch_add(frameCount);
    return 1;
}

void ResetIds(WriterCore& c) {
    // The value -1 means no chunk has been announced or written yet.
    c.announcedVideo = c.announcedAudio = -1;
    c.lastWrittenVideo.store(-1);
    c.lastWrittenAudio.store(-1);
    c.splits.clear();
}

// A new recording starts with empty queues and counters (caller holds the writer lock).
void ResetRecording(WriterCore& c) {
    // Failure is reset here, so a new recording starts clean even after a failed one.
    ResetIds(c);
    c.chunkAnnounced = false;
    c.ending = false;
    c.videoQueue.clear();
    c.audioQueue.clear();
    c.videoFrames.store(0);
    c.fileFrames.store(0);
    c.framesQueued.store(0);
    c.framesWritten.store(0);
    c.closedFiles.clear();
    c.largestCount.store(0);
    c.bytesWritten.store(0);
    c.failure.store(static_cast<int32_t>(WriterFailure::None));
    c.outOfSpace.store(false);
    c.fileRemoved.store(false);
}

// Takes and writes the next video chunk when the gate allows (always when closing). True when a
// chunk was taken.
bool WriteNext(WriterCore& c, bool closing) {
    std::unique_ptr<ChunkItem> item;
    std::vector<SplitPoint> cuts;
    RecordingSink* sink = nullptr;
    {
        // The head chunk is taken when its id is at or below the last announced one, when it is
        // kCatchUpDistance or more ahead of that, or when closing. For example, with 10 announced,
        // chunk 10 is written and chunk 11 waits unless 11 is at least 10 plus kCatchUpDistance.
        std::lock_guard g(c.lock);
        if (c.Failed() || c.videoQueue.empty() || !c.sink || !c.sink->Ready()) return false;
        const int64_t head = c.videoQueue.head()->id;
        const bool catchUp = head >= c.announcedVideo + WriterThread::kCatchUpDistance;
        if (!closing && !catchUp && head > c.announcedVideo) return false;
        item = c.videoQueue.pop();
        while (!c.splits.empty() && c.splits.front().chunkId < item->id) c.splits.pop_front();  // stale
        // Split points for chunks before this one were dropped just above. Those at this chunk's
        // id go along with it, so the sink cuts the file here.
        while (!c.splits.empty() && c.splits.front().chunkId == item->id) {
            cuts.push_back(std::move(c.splits.front()));
            c.splits.pop_front();
        }
        // The disk write runs outside the lock so that queueing and announcing are never held up
        // by it. This relies on the sink being replaced only while no thread writes.
        sink = c.sink.get();
    }
    sink->WriteVideo(std::move(item), std::move(cuts), closing);
    return true;
}

// Sound still queued after the last video chunk (closing only).
bool WriteRemainingSound(WriterCore& c) {
    RecordingSink* sink = nullptr;
    {
        std::lock_guard g(c.lock);
        if (c.Failed() || !c.sink) return false;
        sink = c.sink.get();
    }
    // Returns true while the sink still had sound to write, which keeps the drain loop going.
    return sink->WriteRemainingSound();
}

// Close: everything queued goes to the file, gates aside, until the drain time runs out.
void Drain(WriterCore& c) {
    // A thread left behind by a timed-out stop writes nothing more.
    if (c.abandoned.load()) return;
    const uint32_t start = c.clock.milliseconds();
    auto inTime = [&] {
        // The unsigned subtraction keeps the elapsed time right across a wrap of the millisecond
        // clock.
        return !c.abandoned.load() && c.clock.milliseconds() - start < c.options.closeDrainMs;
    };
    // All video goes first, ignoring the gate, then any sound left. Each loop ends on an empty
    // queue, a failure, a sink that is not ready, the time limit or abandonment.
    while (inTime() && WriteNext(c, true)) {}
    while (inTime() && WriteRemainingSound(c)) {}
}

// The pause between cycles, up to ms. True when the thread is to end.
bool Pause(WriterCore& c, plat::WorkerThread& self, uint32_t ms) {
    {
        std::unique_lock g(c.lock);
        // The wait ends early when Announce or Close notifies, and the predicate also covers a
        // notify that came before the wait began.
        c.wake.wait_for(g, std::chrono::milliseconds(ms), [&] { return c.chunkAnnounced || c.ending; });
        // The flag is cleared so that the next pause sleeps again until another announcement
        // arrives.
        c.chunkAnnounced = false;
        if (c.ending) return true;
    }
    return self.stopRequested();
}

void ThreadBody(WriterCore& c, plat::WorkerThread& self) {
    // Each pass is one gated write followed by a pause. The pause is what remains of kCycleMs
    // after the time spent since the last mark, or kShortWaitMs once that time has already reached
    // kCycleMs.
    uint32_t noted = c.clock.milliseconds();
    while (!self.stopRequested()) {
        WriteNext(c, false);
        // Checked right after the write, because the core's owner has already moved on to a fresh
        // core.
        if (c.abandoned.load()) return;  // left behind by a timed-out stop: touch nothing more
        const uint32_t spent = c.clock.milliseconds() - noted;
        const uint32_t wait =
            spent < WriterThread::kCycleMs ? WriterThread::kCycleMs - spent : WriterThread::kShortWaitMs;
        noted = c.clock.milliseconds();
        if (Pause(c, self, wait)) break;
    }
    // Whether the loop ended by a stop request or by Close's ending flag, what is queued is
    // written before the thread returns.
    Drain(c);
}

}  // namespace

// The name source and options are kept so that Close can build a fresh core after a stop times
// out.
WriterThread::WriterThread(CaptureNotifier& notifier, NameSource nextName, WriterOptions options)
    : m_Notifier(notifier),
      m_NextName(std::move(nextName)),
      m_Options(std::move(options)),
      m_Core(std::make_shared<WriterCore>(notifier, m_NextName, m_Options)) {}

WriterThread::~WriterThread() { Close(); }

bool WriterThread::StartThread() {
    // With runThread off, no thread is made and writing happens through RunCycle and Close's own
    // drain. The lambda holds its own shared pointer, so the core outlives any Close.
    if (!m_Options.runThread || (m_Thread && m_Thread->running())) return true;  // never a second thread
    m_Thread = std::make_unique<plat::WorkerThread>(
        "writer", [c = core()](plat::WorkerThread& self) { ThreadBody(*c, self); },
        plat::ThreadPriority::Lowest);
    return m_Thread->start();
}

int WriterThread::OpenPlain(int32_t streamType, std::u16string_view path) {
    // Plain files take only DV and MPEG-2 TS streams. m_LifeLock keeps opening and closing from
    // overlapping.
    if (streamType != STREAM_DV && streamType != STREAM_MPEG2TS) return 0;
    std::lock_guard life(m_LifeLock);
    if (!StartPlainLocked(path)) return 0;
    core()->streamType.store(streamType);
    return 1;
}

int WriterThread::StartPlain(std::u16string_view path) {
    std::lock_guard life(m_LifeLock);
    return StartPlainLocked(path);
}

int WriterThread::StartPlainLocked(std::u16string_view path) {
    // This local reference keeps the core alive even if Close swaps m_Core meanwhile.
    const auto held = core();
    WriterCore& c = *held;
    if (c.fileOpen.load()) return 0;
    // Open with no file means a split failed and this file continues the same recording. A movie
    // recording cannot go on as a plain file.
    const bool resumed = c.open.load();  // a file again after a failed split: same recording, same thread
    if (resumed && c.isMovie.load()) return 0;
    auto file = c.fs.open(plat::toUtf8(path), WriterFileSystem::Mode::Create);
    if (!file) return 0;
    {
        std::lock_guard g(c.lock);
        if (resumed) {
            // A resumed recording keeps its sink, counters and queues. A new one gets a fresh
            // sink, and everything else is reset under the lock.
            c.sink->Reopen(std::move(file));
        } else {
            c.sink = std::make_unique<PlainFileSink>(c, std::move(file));
            ResetRecording(c);
        }
        c.path = path;
        c.currentFileBytes.store(0);
        c.fileFrames.store(0);
        c.isMovie.store(false);
        c.fileOpen.store(true);
        c.open.store(true);
    }
    // If the thread cannot start, the file is closed and the recording is marked not open again,
    // so the next open starts a new recording.
    if (!StartThread()) {
        plat::log(plat::LogLevel::Error, kLog, "writer thread cannot start");
        c.sink->Close();
        std::lock_guard g(c.lock);
        c.fileOpen.store(false);
        c.open.store(false);
        return 0;
    }
    return 1;
}

int WriterThread::OpenMovie(const StreamFormatRecord* format, std::u16string_view path, int32_t streamType,
                            int32_t wide) {
    // Movies take only YUV422 and MJPEG streams. They are refused while any recording is open, so
    // they are never resumed.
    if (streamType != STREAM_YUV422 && streamType != STREAM_MJPEG) return 0;
    std::lock_guard life(m_LifeLock);
    if (!format || core()->open.load()) return 0;
    return StartMovie(path, *format, streamType, wide);
}

int WriterThread::StartMovie(std::u16string_view path, const StreamFormatRecord& format, int32_t streamType,
                             int32_t wide) {
    const auto held = core();
    WriterCore& c = *held;
    // The wall-clock seconds shifted by kMovEpochOffset, truncated to 32 bits, become the movie's
    // creation time.
    const auto created = static_cast<uint32_t>(c.clock.wallSeconds() + kMovEpochOffset);
    auto movie = std::make_unique<MovieSink>(c);
    if (!movie->Open(plat::toUtf8(path), format, streamType, wide, created)) return 0;
    {
        std::lock_guard g(c.lock);
        c.sink = std::move(movie);
        c.path = path;
        ResetRecording(c);
        // Counting starts at kMovFileHeaderSize, since the movie file already holds its header.
        c.currentFileBytes.store(kMovFileHeaderSize);
        c.streamType.store(streamType);
        c.isMovie.store(true);
        c.fileOpen.store(true);
        c.open.store(true);
    }
    // Unlike the plain path, the movie file just made is also removed when the thread cannot
    // start.
    if (!StartThread()) {
        plat::log(plat::LogLevel::Error, kLog, "writer thread cannot start");
        c.open.store(false);
        c.fileOpen.store(false);
        c.sink->Close();
        c.fs.remove(plat::toUtf8(path));
        return 0;
    }
    return 1;
}

int WriterThread::SetUserText(const char16_t* text) {
    const auto c = core();
    std::lock_guard g(c->lock);
    // A null text clears the stored text rather than keeping the old one.
    c->userText = text ? plat::toUtf8(text) : std::string();
    return 1;
}

int WriterThread::QueueVideo(uint32_t length, int64_t chunkId, const uint8_t* bytes) {
    // A null pointer is refused here; a zero length is refused inside Queue.
    if (!bytes) return 0;
    const auto c = core();
    return Queue(*c, c->videoQueue, chunkId, std::span<const uint8_t>(bytes, length));
}

int WriterThread::QueueAudio(uint32_t length, int64_t chunkId, const uint8_t* bytes) {
    if (!bytes) return 0;
    const auto c = core();
    return Queue(*c, c->audioQueue, chunkId, std::span<const uint8_t>(bytes, length));
}

// Only this overload passes frame starts, so only its chunks add to framesQueued.
int WriterThread::QueueVideo(int64_t chunkId, std::vector<uint8_t>&& bytes, ChunkFrames frames) {
    const auto c = core();
    return Queue(*c, c->videoQueue, chunkId, std::move(bytes), std::move(frames));
}

int WriterThread::QueueAudio(int64_t chunkId, std::vector<uint8_t>&& bytes) {
    const auto c = core();
    return Queue(*c, c->audioQueue, chunkId, std::move(bytes));
}

int WriterThread::SetSplitPoint(std::u16string_view nextPath, int64_t chunkId, int64_t offset) {
    const auto c = core();
    std::lock_guard g(c->lock);
    // Points are appended in call order; WriteNext drops any whose chunk has already gone by.
    c->splits.push_back({chunkId, offset, std::u16string(nextPath)});
    return 1;
}

int WriterThread::Announce(int64_t chunkId) {
    const auto c = core();
    std::lock_guard g(c->lock);
    c->announcedVideo = chunkId;
    // Sound is released with the video only when the current sink says it follows the
    // announcement.
    if (c->sink && c->sink->SoundFollowsAnnouncement()) c->announcedAudio = chunkId;
    c->chunkAnnounced = true;
    // Wakes the thread's pause, so the chunk is written soon after it is announced.
    c->wake.notify_one();
    return 1;
}

// Writes at most one chunk on the caller's thread, with the same gate the thread uses.
void WriterThread::RunCycle() { WriteNext(*core(), false); }

void WriterThread::Close() {
    std::lock_guard life(m_LifeLock);
    const auto held = core();
    WriterCore& c = *held;
    {
        std::lock_guard g(c.lock);
        // A second Close, or one without an open recording, returns here.
        if (!c.open.load()) return;
        c.open.store(false);  // queue calls from now on are refused
        c.streamType.store(STREAM_NONE);
        c.ending = true;
    }
    // The notify comes after the lock is released, so the woken thread can take the lock at once.
    c.wake.notify_all();
    // The thread writes what is queued before it ends. The wait goes through WorkerThread::stop,
    // which keeps handling messages sent to this thread's ports, so a split notification the
    // thread is sending cannot stall it.
    bool ended = true;
    if (m_Thread) {
        // The stop returns false when the thread has not ended within stopBoundMs.
        ended = m_Thread->stop(std::chrono::milliseconds(m_Options.stopBoundMs));
        m_Thread.reset();
    } else {
        // Without a thread, Close writes the queues itself under the same time limit.
        Drain(c);
    }
    // The old core stays owned by the thread's lambda. The fresh core carries the StopTimeout
    // failure and the totals, so queries after Close still report this recording.
    if (!ended) {
        // The thread still holds the files; they stay with it and the next recording starts on
        // a fresh core.
        c.abandoned.store(true);
        c.Fail(WriterFailure::StopTimeout, "the writer thread did not end in time; its files are left to it");
        auto fresh = std::make_shared<WriterCore>(m_Notifier, m_NextName, m_Options);
        fresh->failure.store(static_cast<int32_t>(WriterFailure::StopTimeout));
        fresh->currentFileBytes.store(c.currentFileBytes.load());
        fresh->fileFrames.store(c.fileFrames.load());
        fresh->framesQueued.store(c.framesQueued.load());
        fresh->framesWritten.store(c.framesWritten.load());
        fresh->bytesWritten.store(c.bytesWritten.load());
        m_Core.store(std::move(fresh));
        // Waits for a call the thread is in (a name is formed quickly): the owner may go next.
        c.DropCallbacks();
        return;
    }
    // Reached only once no thread writes, so closing the sink here does not race the drain.
    if (!c.sink->Close()) c.FailIo("closing", c.CurrentPath());
    std::lock_guard g(c.lock);
    // What the drain could not write (its time ran out, or no file was open after a failed split)
    // is lost with the queues: the recording failed.
    if (!c.videoQueue.empty() || !c.audioQueue.empty())
        c.Fail(WriterFailure::QueueFull, "chunks were left unwritten when the recording closed");
    c.fileOpen.store(false);
    c.isMovie.store(false);
    c.audioQueue.clear();
    c.videoQueue.clear();
    // Queues and split points are emptied, so chunks left over from this recording cannot reach
    // the next one.
    c.splits.clear();
}

bool WriterThread::IsOpen() const { return core()->open.load(); }
bool WriterThread::IsFileOpen() const { return core()->fileOpen.load(); }
bool WriterThread::IsMovie() const { return core()->isMovie.load(); }
int32_t WriterThread::StreamType() const { return core()->streamType.load(); }
std::u16string WriterThread::Path() const {
    const auto c = core();
    std::lock_guard g(c->lock);
    return c->path;
}
int64_t WriterThread::LastWrittenVideoId() const { return core()->lastWrittenVideo.load(); }
int64_t WriterThread::LastWrittenAudioId() const { return core()->lastWrittenAudio.load(); }
uint32_t WriterThread::VideoFrames() const { return core()->videoFrames.load(); }
uint64_t WriterThread::FileFrames() const { return core()->fileFrames.load(); }
// The result is clamped at zero. For example, 120 frames queued and 100 still held gives 20 lost.
uint64_t WriterThread::FramesLost() const {
    const auto c = core();
    const uint64_t queued = c->framesQueued.load();
    const uint64_t written = c->framesWritten.load();
    return queued > written ? queued - written : 0;
}
uint32_t WriterThread::LargestCount() const { return core()->largestCount.load(); }
uint64_t WriterThread::BytesWritten() const { return core()->bytesWritten.load(); }
uint64_t WriterThread::CurrentFileBytes() const { return core()->currentFileBytes.load(); }
WriterFailure WriterThread::Failure() const { return static_cast<WriterFailure>(core()->failure.load()); }

bool WriterThread::OutOfSpace() const { return core()->outOfSpace.load(); }
bool WriterThread::FileRemoved() const { return core()->fileRemoved.load(); }

}  // namespace capture
