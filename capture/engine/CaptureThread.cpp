// The capture thread: every 200 ms it takes the bytes the device object's sink wrote into the
// rings since the last poll (the ring reader), has the stream kind's analyser detect, analyse and
// check them, posts what was found (the format announcer), copies them once into a chunk buffer
// that the preview sees and, while recording, indexes that chunk and moves it to the writer. A
// stop that is no fault drains the ring with one more poll.
#include <chrono>
#include <span>
#include <vector>

#include "CaptureEngine.h"
#include "DvChunkIndexer.h"
#include "HugePages.h"
#include "Log.h"
#include "MessagePort.h"
#include "SplitRules.h"
#include "StreamKind.h"
#include "TsChunkIndexer.h"

namespace capture {

void CCaptureEngine::CaptureThreadBody(plat::WorkerThread& self) {
    {
        std::lock_guard lock(m_PollLock);
        m_Reader.restartAudio();
        m_NoDataPolls = 0;
    }
    while (!self.stopRequested()) {
        const uint32_t started = m_Clock.milliseconds();
        Poll();
        const uint32_t taken = m_Clock.milliseconds() - started;
        if (self.waitForStop(taken < POLL_PERIOD_MS ? POLL_PERIOD_MS - taken : POLL_OVERRUN_PAUSE_MS)) break;
    }
}

void CCaptureEngine::Poll() {
    std::lock_guard lock(m_PollLock);
    PollLocked(PollMode::Live);
}

void CCaptureEngine::Drain() {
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
    PollLocked(PollMode::Drain);
}

void CCaptureEngine::PollLocked(PollMode mode) {
    // Marks the thread running the poll, so a stop from inside it does not drain again,
    // and wakes a stopper waiting to drain when it ends.
    struct PollOwner {
        explicit PollOwner(CCaptureEngine& engine) : m_Engine(engine) {
            m_Engine.m_PollThread.store(std::this_thread::get_id());
        }
        ~PollOwner() {
            m_Engine.m_PollThread.store(std::thread::id{});
            m_Engine.m_PollEnded.notify_all();
        }
        CCaptureEngine& m_Engine;
    } owner(*this);

    const bool live = mode == PollMode::Live;
    RingPoll pos;
    if (!ReadPositions(pos)) return;
    if (!m_Reader.audioPrimed() || m_StatusEnabled.load() == 0) return m_Reader.endPollCaughtUp(pos);

    if (m_DiscardActive.load()) {
        if (m_Clock.wallSeconds() <= m_DiscardUntil.load()) return m_Reader.endPollCaughtUp(pos);
        m_DiscardActive.store(0);
    }
    const uint32_t videoWrite = static_cast<uint32_t>(pos.videoWrite);
    if (live) IdleWatch(videoWrite);

    // Counted in absolute bytes: a sink a whole ring or more ahead leaves the positions equal or
    // anywhere, also at the first poll after the graph ran.
    const int64_t unread = m_Reader.unread(pos);
    if (unread >= pos.video.size) return OnRingOverrun(pos);
    if (unread == 0) {
        if (live) OnNoData();
        return m_Reader.endPollCaughtUp(pos);
    }
    m_NoDataPolls = 0;

    const StreamAnalyser* analyser = AnalyserFor(pos.type);
    if (!analyser) return m_Reader.endPoll(pos, videoWrite);
    NewBytes bytes = m_Reader.newVideo(pos);
    const AnalysisResult analysis = Analyse(*analyser, pos.type, bytes);
    if (!analysis.passOn) return m_Reader.endPoll(pos, videoWrite);
    // The poll takes the whole units; a fault below shortens only what is passed on.
    const uint32_t pollEnd = bytes.to();
    if (bytes.empty()) return m_Reader.endPoll(pos, pollEnd);

    bool intact = false;
    {
        std::lock_guard lock(m_AnalysisLock);
        AnalysisState state = LockedAnalysisState();
        intact = analyser->checkIntegrity(state, bytes);
    }
    if (!intact) LogIntegrityFailure(*analyser, pos, bytes, pollEnd);
    // The hand-off below records what passed the checks in this poll, also when the preview feed
    // resets the detection on a pre-roll overflow.
    const bool detectedNow = detected();
    const bool preview = live && intact && m_PreviewEnabled.load() == 1 && detectedNow;
    if (!bytes.empty() && (preview || isRecording())) {
        // The poll's one copy of its bytes: the preview sees it, the recording takes it over.
        TakeChunkBuffer(bytes.size());
        bytes.copyInto(m_ChunkBuffer);
        if (SinkOverwroteTaken(pos)) return OnRingOverrun(pos);
        const bool audio = pos.audioPresent && fmt::HasSeparateAudio(pos.type);
        if (audio) m_Reader.newAudio(pos).copyInto(m_AudioBuffer);
        if (preview) FeedPreview(pos.type, audio);
        // Frames after a play-speed fault are shown, never recorded.
        if (analysis.deckLeftAt)
            m_ChunkBuffer.resize(std::min<size_t>(pos.video.distance(bytes.from(), *analysis.deckLeftAt),
                                                  m_ChunkBuffer.size()));
        if (isRecording())
            m_Recorder.HandOff(pos.type, detectedNow, std::move(m_ChunkBuffer),
                               audio ? std::span<const uint8_t>(m_AudioBuffer) : std::span<const uint8_t>());
    }
    if (!intact) OnIntegrityFailure();
    if (analysis.deckLeftAt) StopRecording(STOP_DECK);
    m_Reader.endPoll(pos, pollEnd);
}

AnalysisState CCaptureEngine::LockedAnalysisState() {
    return AnalysisState{m_Format,    m_DvState,         m_TsState,      m_Timecode, m_DvGeometry,
                         m_DvAligned, m_FormatScanLatch, m_BlockScratch, m_Findings};
}

AnalysisResult CCaptureEngine::Analyse(const StreamAnalyser& analyser, int32_t type, NewBytes& bytes) {
    AnalysisInput input;
    input.haveDevice = m_Device.hasDevice();
    input.readTimecode = m_Notifier.timecodeMessage() != 0 && !m_StatusThread.deviceTimecode();
    input.audioStatus = m_AudioStatus.load();
    AnalysisResult result;
    {
        std::lock_guard lock(m_AnalysisLock);
        AnalysisState state = LockedAnalysisState();
        result = analyser.analyse(state, input, bytes);
    }
    // The findings are the capture thread's own (under m_PollLock): posted without the lock.
    m_Announcer.announce(m_Findings, result, type);
    return result;
}

void CCaptureEngine::LogIntegrityFailure(const StreamAnalyser& analyser, const RingPoll& pos,
                                         const NewBytes& kept, uint32_t pollEnd) const {
    plat::log(
        plat::LogLevel::Warn, "capture",
        "[engine %p] stream type %d failed the check of the %s at ring offset %u (%u bytes into the "
        "poll's %u bytes, %lld bytes into the stream); the whole units before it are kept",
        static_cast<const void*>(this), pos.type, analyser.integrityCheck(), kept.to(), kept.size(),
        pos.video.distance(kept.from(), pollEnd),
        static_cast<long long>(m_Reader.taken() + pos.video.distance(m_Reader.videoReadPos(), kept.to())));
}

void CCaptureEngine::TakeChunkBuffer(size_t size) {
    // A buffer kept from the last poll or given back by the writer to the recorder's pool: no fresh
    // allocation faulted in page by page.
    if (m_ChunkBuffer.capacity() >= size) return;
    if (m_ChunkBuffer.capacity() != 0) m_Recorder.bufferPool().give(std::move(m_ChunkBuffer));
    // Taken empty: the copy appends into its capacity without zero-filling it first.
    m_ChunkBuffer = m_Recorder.bufferPool().takeEmpty(size);
    // Room for polls a little larger than this one, so a buffer is not grown (and faulted in
    // anew) each time a poll brings a few more frames.
    if (m_ChunkBuffer.capacity() < size) {
        m_ChunkBuffer.reserve(size + size / CHUNK_HEADROOM_DIVISOR);
        AdviseHugePages(m_ChunkBuffer.data(), m_ChunkBuffer.capacity());
    }
}

bool CCaptureEngine::SinkOverwroteTaken(const RingPoll& pos) {
    bool overwritten = false;
    DeviceCall([&](IPIVREX& d) {
        if (!m_RingRestart) overwritten = m_Reader.sinkOverwroteTaken(d, pos);
    });
    return overwritten;
}

bool CCaptureEngine::ReadPositions(RingPoll& pos) {
    bool graph = false;
    DeviceCall([&](IPIVREX& d) {
        if (d.HasGraph() != 1) return;
        graph = true;
        if (m_RingRestart) {
            // A new or re-run graph: its sink writes from offset 0 again.
            m_RingRestart = false;
            m_Reader.restart();
            m_IdlePolls = 0;
        }
        pos.type = m_StreamType.load();
        pos.videoMemory = m_VideoRing;
        pos.audioMemory = m_AudioRing;
        pos.video = RingView{m_VideoRing.get(), m_VideoRingSize};
        if (fmt::HasSeparateAudio(pos.type)) pos.audio = RingView{m_AudioRing.get(), m_AudioRingSize};
        m_Reader.readDevice(d, pos);
    });
    if (!graph || !pos.video.valid()) return false;
    m_Reader.primeAudio(pos, fmt::HasSeparateAudio(pos.type));
    return true;
}

void CCaptureEngine::OnRingOverrun(const RingPoll& pos) {
    // Bytes were lost before they could be taken: what remains no longer joins up. What was
    // taken before stays recorded.
    plat::log(plat::LogLevel::Error, "capture",
              "[engine %p] the video ring was overrun: %lld unread bytes exceed the ring's %u; unread bytes "
              "were overwritten",
              static_cast<const void*>(this), static_cast<long long>(m_Reader.unread(pos)), pos.video.size);
    OnIntegrityFailure();
    {
        // Reading goes on from the sink's position, which may lie inside a frame.
        std::lock_guard lock(m_AnalysisLock);
        m_DvAligned = 0;
    }
    m_Reader.endPollCaughtUp(pos);
}

void CCaptureEngine::IdleWatch(uint32_t writePos) {
    if (m_Converter.model() != MODEL_KESSA) return;
    if (m_Reader.videoReadPos() != 0 || writePos != 0) {
        m_IdlePolls = 0;
        return;
    }
    if (m_IdlePolls > KESSA_IDLE_POLLS) return;
    if (m_IdlePolls == KESSA_IDLE_POLLS) {
        // A converter without input: tell the program which input it is waiting on.
        const int32_t input = m_Converter.readChannel(TCH_FN02);
        const int32_t state = m_Converter.readChannel(TCH_FN25);
        if (input == 0 && (state == 0 || state == 1)) m_Notifier.postStatus(CAPN_NO_INPUT_HINT, 3);
        if (input == 1 && (state == 4 || state == 5)) m_Notifier.postStatus(CAPN_NO_INPUT_HINT, 4);
    }
    ++m_IdlePolls;
}

void CCaptureEngine::OnNoData() {
    if (m_StatusThread.deckOffPlay() || m_VideoBus.load() == BUS_USB) return;
    if (m_NoDataPolls < NO_DATA_POLL_LIMIT) ++m_NoDataPolls;
    if (m_NoDataPolls == NO_DATA_POLL_LIMIT && framesRecorded() > 0) {
        // A camera at the end of its tape stops sending just like one that failed: what the file
        // holds is whole, and the log says why it ends.
        if (isRecording())
            plat::log(
                plat::LogLevel::Warn, "capture",
                "[engine %p] the device stopped sending: no data for %u s while recording (the end of the "
                "tape, or the device stopped); the recording stops",
                static_cast<const void*>(this), NO_DATA_POLL_LIMIT * POLL_PERIOD_MS / 1000);
        StopRecording(STOP_STREAM_ERROR);
        m_NoDataPolls = NO_DATA_POLL_LIMIT + 1;  // once per silence
    }
}

// ---- integrity ----

void CCaptureEngine::OnIntegrityFailure() {
    StopRecording(STOP_STREAM_ERROR);
    if (m_Device.hasDevice()) ResetStreamState(0);
    {
        std::lock_guard lock(m_AnalysisLock);
        m_FormatScanLatch = 1;
        m_Format.detected = 0;
    }
    m_Preroll.restart();
}

// ---- detection reset ----

int CCaptureEngine::ResetStreamState(int notify) {
    bool wasDetected = false;
    {
        std::lock_guard lock(m_AnalysisLock);
        wasDetected = m_Format.detected == 1;
        m_Format.reset();
        m_TsState.reset();
        m_DvState.reset();
        m_DvAligned = 0;
        m_FormatScanLatch = 0;
    }
    m_Preroll.restart();
    m_StatusThread.clearDeckOffPlay();
    if (notify == 1) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_REQUESTED);
    if (!wasDetected) return 0;
    if (notify == 0) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_STREAM_LOST);
    return 1;
}

// ---- preview ----

void CCaptureEngine::FeedPreview(int32_t type, bool audio) {
    const std::span<const uint8_t> sound =
        audio ? std::span<const uint8_t>(m_AudioBuffer) : std::span<const uint8_t>();
    const PrerollFeed::Result result =
        m_Preroll.feed(m_PreviewCallback.load(), m_ChunkBuffer, sound, fmt::HasSeparateAudio(type));
    if (result == PrerollFeed::Result::Overflow) {
        ResetStreamState(0);
        m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_PREROLL_OVERFLOW);
    }
}

}  // namespace capture
