// The capture thread's polls: the ring reader, the stream kind's analyser, the format announcer,
// the preview feed and the recording hand-off.
#include "CaptureThread.h"

#include <chrono>
#include <span>
#include <vector>

#include "HugePages.h"
#include "Log.h"
#include "MessagePort.h"
#include "StreamKind.h"

namespace capture {

CaptureThread::CaptureThread(CaptureThreadParts parts)
    : m_Parts(std::move(parts)), m_Announcer(m_Parts.notifier) {}

CaptureThread::~CaptureThread() { stop(); }

void CaptureThread::start() {
    if (m_Thread) return;
    m_Thread = std::make_unique<plat::WorkerThread>(
        "capture", [this](plat::WorkerThread& self) { run(self); }, plat::ThreadPriority::TimeCritical);
    m_Thread->start();
}

bool CaptureThread::stop() {
    if (!m_Thread) return true;
    const bool ended = m_Thread->stop();
    m_Thread.reset();
    return ended;
}

bool CaptureThread::running() const { return m_Thread && m_Thread->running(); }

void CaptureThread::run(plat::WorkerThread& self) {
    {
        std::lock_guard lock(m_PollLock);
        m_Reader.restartAudio();
        m_NoDataPolls = 0;
    }
    while (!self.stopRequested()) {
        const uint32_t started = m_Parts.clock.milliseconds();
        poll();
        const uint32_t taken = m_Parts.clock.milliseconds() - started;
        if (self.waitForStop(taken < POLL_PERIOD_MS ? POLL_PERIOD_MS - taken : POLL_OVERRUN_PAUSE_MS)) break;
    }
}

void CaptureThread::poll() {
    std::lock_guard lock(m_PollLock);
    pollLocked(PollMode::Live);
}

void CaptureThread::drain() {
    std::unique_lock lock(m_PollLock, std::try_to_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAIN_WAIT_MS);
    while (!lock.owns_lock()) {
        // A poll under way may be sending to this thread's window: keep handling sent messages.
        plat::dispatchSentMessages();
        if (std::chrono::steady_clock::now() >= deadline) {
            plat::log(plat::LogLevel::Warn, "capture",
                      "the capture thread did not finish its poll; the recording stops without the ring's "
                      "last bytes");
            return;
        }
        {
            std::unique_lock ended(m_PollEndLock);
            m_PollEnded.wait_for(ended, std::chrono::milliseconds(10));
        }
        lock.try_lock();
    }
    pollLocked(PollMode::Drain);
}

void CaptureThread::pollLocked(PollMode mode) {
    // Marks the thread running the poll, so a stop from inside it does not drain again,
    // and wakes a stopper waiting to drain when it ends.
    struct PollOwner {
        explicit PollOwner(CaptureThread& thread) : m_Thread(thread) {
            m_Thread.m_PollThread.store(std::this_thread::get_id());
        }
        ~PollOwner() {
            m_Thread.m_PollThread.store(std::thread::id{});
            m_Thread.m_PollEnded.notify_all();
        }
        CaptureThread& m_Thread;
    } owner(*this);

    const bool live = mode == PollMode::Live;
    RingPoll pos;
    if (!readPositions(pos)) return;
    if (!m_Reader.audioPrimed() || m_Parts.settings.statusEnabled.load() == 0)
        return m_Reader.endPollCaughtUp(pos);

    if (m_Parts.settings.discardActive.load()) {
        if (m_Parts.clock.wallSeconds() <= m_Parts.settings.discardUntil.load())
            return m_Reader.endPollCaughtUp(pos);
        m_Parts.settings.discardActive.store(0);
    }
    const uint32_t videoWrite = static_cast<uint32_t>(pos.videoWrite);
    if (live) idleWatch(videoWrite);

    // Counted in absolute bytes: a sink a whole ring or more ahead leaves the positions equal or
    // anywhere, also at the first poll after the graph ran.
    const int64_t unread = m_Reader.unread(pos);
    if (unread >= pos.video.size) return onRingOverrun(pos, unread, false);
    if (unread == 0) {
        if (live) onNoData();
        return m_Reader.endPollCaughtUp(pos);
    }
    m_NoDataPolls = 0;

    const StreamAnalyser* analyser = AnalyserFor(pos.type);
    if (!analyser) return m_Reader.endPoll(pos, videoWrite);
    NewBytes bytes = m_Reader.newVideo(pos);
    const AnalysisResult analysis = analyse(*analyser, pos.type, bytes);
    if (!analysis.passOn) return m_Reader.endPoll(pos, videoWrite);
    // The poll takes the whole units; a fault below shortens only what is passed on.
    const uint32_t pollEnd = bytes.to();
    if (bytes.empty()) return m_Reader.endPoll(pos, pollEnd);

    const bool intact = m_Parts.analysis.withState(
        m_Findings, [&](AnalysisState& state) { return analyser->checkIntegrity(state, bytes); });
    if (!intact) logIntegrityFailure(*analyser, pos, bytes, pollEnd);
    // The hand-off below records what passed the checks in this poll, also when the preview feed
    // resets the detection on a pre-roll overflow.
    const bool detectedNow = m_Parts.analysis.detected();
    const bool preview = live && intact && m_Parts.settings.previewEnabled.load() == 1 && detectedNow;
    if (!bytes.empty() && (preview || m_Parts.recorder.isRecording())) {
        // The poll's one copy of its bytes: the preview sees it, the recording takes it over.
        takeChunkBuffer(bytes.size());
        bytes.copyInto(m_ChunkBuffer);
        if (const auto overwritten = sinkOverwroteTaken(pos)) return onRingOverrun(pos, *overwritten, true);
        const bool audio = pos.audioPresent && fmt::HasSeparateAudio(pos.type);
        if (audio) m_Reader.newAudio(pos).copyInto(m_AudioBuffer);
        if (preview) feedPreview(pos.type, audio);
        // Frames after a play-speed fault are shown, never recorded.
        if (analysis.deckLeftAt)
            m_ChunkBuffer.resize(std::min<size_t>(pos.video.distance(bytes.from(), *analysis.deckLeftAt),
                                                  m_ChunkBuffer.size()));
        if (m_Parts.recorder.isRecording())
            m_Parts.recorder.HandOff(
                pos.type, detectedNow, std::move(m_ChunkBuffer),
                audio ? std::span<const uint8_t>(m_AudioBuffer) : std::span<const uint8_t>());
    }
    if (!intact) onIntegrityFailure();
    if (analysis.deckLeftAt) m_Parts.recorder.StopRecording(STOP_DECK);
    m_Reader.endPoll(pos, pollEnd);
}

AnalysisResult CaptureThread::analyse(const StreamAnalyser& analyser, int32_t type, NewBytes& bytes) {
    AnalysisInput input;
    input.haveDevice = m_Parts.device.hasDevice();
    input.readTimecode = m_Parts.notifier.timecodeMessage() != 0 && !m_Parts.status.deviceTimecode();
    input.audioStatus = m_Parts.settings.audioStatus.load();
    const AnalysisResult result = m_Parts.analysis.withState(
        m_Findings, [&](AnalysisState& state) { return analyser.analyse(state, input, bytes); });
    // The findings are the capture thread's own (under m_PollLock): posted without the lock.
    m_Announcer.announce(m_Findings, result, type);
    return result;
}

void CaptureThread::logIntegrityFailure(const StreamAnalyser& analyser, const RingPoll& pos,
                                        const NewBytes& kept, uint32_t pollEnd) const {
    plat::log(
        plat::LogLevel::Warn, "capture",
        "[engine %p] stream type %d failed the check of the %s at ring offset %u (%u bytes into the "
        "poll's %u bytes, %lld bytes into the stream); the whole units before it are kept",
        m_Parts.logInstance, pos.type, analyser.integrityCheck(), kept.to(), kept.size(),
        pos.video.distance(kept.from(), pollEnd),
        static_cast<long long>(m_Reader.taken() + pos.video.distance(m_Reader.videoReadPos(), kept.to())));
}

void CaptureThread::takeChunkBuffer(size_t size) {
    // A buffer kept from the last poll or given back by the writer to the recorder's pool: no fresh
    // allocation faulted in page by page.
    if (m_ChunkBuffer.capacity() >= size) return;
    if (m_ChunkBuffer.capacity() != 0) m_Parts.recorder.bufferPool().give(std::move(m_ChunkBuffer));
    // Taken empty: the copy appends into its capacity without zero-filling it first.
    m_ChunkBuffer = m_Parts.recorder.bufferPool().takeEmpty(size);
    // Room for polls a little larger than this one, so a buffer is not grown (and faulted in
    // anew) each time a poll brings a few more frames.
    if (m_ChunkBuffer.capacity() < size) {
        m_ChunkBuffer.reserve(size + size / CHUNK_HEADROOM_DIVISOR);
        AdviseHugePages(m_ChunkBuffer.data(), m_ChunkBuffer.capacity());
    }
}

std::optional<int64_t> CaptureThread::sinkOverwroteTaken(const RingPoll& pos) {
    std::optional<int64_t> unread;
    m_Parts.device.call([&](IPIVREX& d) {
        if (!m_Parts.rings.restartPending()) unread = m_Reader.unreadNow(d, pos);
    });
    // Writing the byte a ring after the first one taken overwrote it.
    if (unread && *unread > int64_t{pos.video.size}) return unread;
    return std::nullopt;
}

bool CaptureThread::readPositions(RingPoll& pos) {
    bool graph = false;
    m_Parts.device.call([&](IPIVREX& d) {
        if (d.HasGraph() != 1) return;
        graph = true;
        if (m_Parts.rings.takeRestart()) {
            // A new or re-run graph: its sink writes from offset 0 again.
            m_Reader.restart();
            m_IdlePolls = 0;
        }
        pos.type = m_Parts.settings.streamType.load();
        m_Parts.rings.viewInto(pos, fmt::HasSeparateAudio(pos.type));
        m_Reader.readDevice(d, pos);
    });
    if (!graph || !pos.video.valid()) return false;
    m_Reader.primeAudio(pos, fmt::HasSeparateAudio(pos.type));
    return true;
}

void CaptureThread::onRingOverrun(const RingPoll& pos, int64_t unread, bool past) {
    // Bytes were lost before they could be taken: what remains no longer joins up. What was
    // taken before stays recorded. The figures are those the check compared.
    plat::log(plat::LogLevel::Error, "capture",
              "[engine %p] the video ring was overrun: %lld unread bytes %s the ring's %u; unread bytes "
              "were overwritten",
              m_Parts.logInstance, static_cast<long long>(unread), past ? "exceed" : "reach or exceed",
              pos.video.size);
    onIntegrityFailure();
    // Reading goes on from the sink's position, which may lie inside a frame.
    m_Parts.analysis.restartDvAlignment();
    m_Reader.endPollCaughtUp(pos);
}

void CaptureThread::idleWatch(uint32_t writePos) {
    if (m_Parts.converter.model() != MODEL_KESSA) return;
    if (m_Reader.videoReadPos() != 0 || writePos != 0) {
        m_IdlePolls = 0;
        return;
    }
    if (m_IdlePolls > KESSA_IDLE_POLLS) return;
    if (m_IdlePolls == KESSA_IDLE_POLLS) {
        // A converter without input: tell the program which input it is waiting on.
        const int32_t input = m_Parts.converter.readChannel(TCH_FN02);
        const int32_t state = m_Parts.converter.readChannel(TCH_FN25);
        if (input == 0 && (state == 0 || state == 1)) m_Parts.notifier.postStatus(CAPN_NO_INPUT_HINT, 3);
        if (input == 1 && (state == 4 || state == 5)) m_Parts.notifier.postStatus(CAPN_NO_INPUT_HINT, 4);
    }
    ++m_IdlePolls;
}

void CaptureThread::onNoData() {
    if (m_Parts.status.deckOffPlay() || m_Parts.settings.videoBus.load() == BUS_USB) return;
    if (m_NoDataPolls < NO_DATA_POLL_LIMIT) ++m_NoDataPolls;
    if (m_NoDataPolls == NO_DATA_POLL_LIMIT && m_Parts.recorder.framesRecorded() > 0) {
        // A camera at the end of its tape stops sending just like one that failed: what the file
        // holds is whole, and the log says why it ends.
        if (m_Parts.recorder.isRecording())
            plat::log(
                plat::LogLevel::Warn, "capture",
                "[engine %p] the device stopped sending: no data for %u s while recording (the end of the "
                "tape, or the device stopped); the recording stops",
                m_Parts.logInstance, NO_DATA_POLL_LIMIT * POLL_PERIOD_MS / 1000);
        m_Parts.recorder.StopRecording(STOP_STREAM_ERROR);
        m_NoDataPolls = NO_DATA_POLL_LIMIT + 1;  // once per silence
    }
}

// ---- integrity ----

void CaptureThread::onIntegrityFailure() {
    m_Parts.recorder.StopRecording(STOP_STREAM_ERROR);
    if (m_Parts.device.hasDevice()) m_Parts.resetStreamState();
    m_Parts.analysis.dropDetection();
    m_Parts.preroll.restart();
}

// ---- preview ----

void CaptureThread::feedPreview(int32_t type, bool audio) {
    const std::span<const uint8_t> sound =
        audio ? std::span<const uint8_t>(m_AudioBuffer) : std::span<const uint8_t>();
    const PrerollFeed::Result result = m_Parts.preroll.feed(
        m_Parts.settings.previewCallback.load(), m_ChunkBuffer, sound, fmt::HasSeparateAudio(type));
    if (result == PrerollFeed::Result::Overflow) {
        m_Parts.resetStreamState();
        m_Parts.notifier.postStatus(CAPN_DETECTION_RESET, RESET_PREROLL_OVERFLOW);
    }
}

}  // namespace capture
