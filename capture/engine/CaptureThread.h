// The capture thread: every 200 ms it takes the bytes the device object's sinks wrote into the
// rings since the last poll, has the stream kind's analyser detect, analyse and check them, posts
// what was found, feeds the preview and, while recording, hands the poll's whole frames or packets
// to the recorder. A stop that is no fault drains the ring with one more poll.
//
// Threads: start/stop on the program's thread; poll() on the capture thread (or a test's thread);
// drain() on a stopper's thread (the program's, the status thread). One poll runs at a time under
// m_PollLock, which is held while a message is sent or the preview callback runs; a stopper
// waiting for it keeps handling sent messages, and a poll's own thread never waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "CaptureNotifier.h"
#include "CaptureRings.h"
#include "CaptureSettings.h"
#include "Clock.h"
#include "ConverterControl.h"
#include "DeviceGuard.h"
#include "FormatAnnouncer.h"
#include "FormatFindings.h"
#include "PrerollFeed.h"
#include "Recorder.h"
#include "RingReader.h"
#include "StatusThread.h"
#include "StreamAnalyser.h"
#include "StreamAnalysisState.h"
#include "WorkerThread.h"

namespace capture {

constexpr uint32_t POLL_PERIOD_MS = 200;
constexpr uint32_t POLL_OVERRUN_PAUSE_MS = 30;
// How long a stop waits for a poll under way before it drains the ring itself; a capture thread
// blocked longer (in a callback, a send, a hung mount) leaves the stop undrained.
constexpr uint32_t DRAIN_WAIT_MS = 2000;
// A chunk buffer taken for a poll has this fraction more room than the poll needs.
constexpr size_t CHUNK_HEADROOM_DIVISOR = 8;
constexpr int NO_DATA_POLL_LIMIT = 15;  // 3 s of silence stop a recording
constexpr int KESSA_IDLE_POLLS = 10;

// What the capture thread works with; every part is owned by the engine.
struct CaptureThreadParts {
    plat::Clock& clock;
    DeviceGuard& device;
    CaptureRings& rings;  // guarded by the device guard
    CaptureSettings& settings;
    StreamAnalysisState& analysis;
    const CaptureNotifier& notifier;
    PrerollFeed& preroll;
    Recorder& recorder;
    avc::ConverterControl& converter;
    const avc::StatusThread& status;
    // The engine's detection reset after a lost stream (ResetStreamState without a request).
    std::function<void()> resetStreamState;
    const void* logInstance = nullptr;  // the engine, as the log names it
};

class CaptureThread {
public:
    explicit CaptureThread(CaptureThreadParts parts);
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Starts the thread at time-critical priority; a thread already running is left alone.
    void start();
    // Stops the thread within its bound; false when it had to be left behind.
    bool stop();
    bool running() const;

    // One poll; the thread runs it every 200 ms, tests call it directly.
    void poll();
    // One poll that only records: the ring's whole frames or packets reach the writer.
    void drain();
    // True on the thread that runs a poll (a stop from inside it must not drain again).
    bool onPollThread() const { return m_PollThread.load() == std::this_thread::get_id(); }

    // Read it only where the poll runs on the reader's own thread.
    uint32_t videoReadPos() const { return m_Reader.videoReadPos(); }

private:
    enum class PollMode { Live, Drain };

    void run(plat::WorkerThread& self);
    // Runs one poll under m_PollLock (held by the caller).
    void pollLocked(PollMode mode);
    bool readPositions(RingPoll& pos);
    void idleWatch(uint32_t writePos);
    // The analyser's work on the poll's bytes under the analysis lock; then its findings are posted.
    AnalysisResult analyse(const StreamAnalyser& analyser, int32_t type, NewBytes& bytes);
    // What failed and where: the kept bytes end where the first failing unit starts.
    void logIntegrityFailure(const StreamAnalyser& analyser, const RingPoll& pos, const NewBytes& kept,
                             uint32_t pollEnd) const;
    void onIntegrityFailure();
    // unread: the bytes the check found unread; past: they exceed the ring rather than fill it.
    void onRingOverrun(const RingPoll& pos, int64_t unread, bool past);
    // The unread bytes counted anew after the poll read, when they exceed the ring (the sink wrote
    // over what the poll read).
    std::optional<int64_t> sinkOverwroteTaken(const RingPoll& pos);
    void onNoData();
    // m_ChunkBuffer holds size bytes, in a buffer reused from an earlier poll or the recorder's pool.
    void takeChunkBuffer(size_t size);
    // The poll's bytes (m_ChunkBuffer, and m_AudioBuffer when audio) to the preview.
    void feedPreview(int32_t type, bool audio);

    CaptureThreadParts m_Parts;
    FormatAnnouncer m_Announcer;

    // One poll at a time: the capture thread's, or a stopper's drain.
    std::mutex m_PollLock;
    std::atomic<std::thread::id> m_PollThread{};  // the thread running a poll, if any
    std::mutex m_PollEndLock;                     // for m_PollEnded only
    std::condition_variable m_PollEnded;          // a poll ended: m_PollLock may be free

    // Guarded by m_PollLock.
    RingReader m_Reader;
    // The poll's one copy of its video bytes (moved to the writer when recorded, else reused by
    // the next poll), and of its sound.
    std::vector<uint8_t> m_ChunkBuffer;
    std::vector<uint8_t> m_AudioBuffer;
    FormatFindings m_Findings;  // filled by the analysis, posted and emptied by the same poll
    int m_NoDataPolls = 0;
    int32_t m_IdlePolls = 0;

    std::unique_ptr<plat::WorkerThread> m_Thread;  // program's thread
};

}  // namespace capture
