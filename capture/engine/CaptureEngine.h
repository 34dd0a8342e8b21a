// The capture engine: owns the device object, the video and audio rings it fills, the capture
// thread, the status thread, the recording state and the file writer. The exports
// (CaptureExports.cpp) call its operations under the library's API lock; its own threads never
// take that lock.
//
// Threads that enter the engine:
// - the program's thread through the exports;
// - the capture thread: Poll() and what it calls (the ring reader, the stream kind's analyser,
//   the format announcer, preview callback, recording hand-off, CheckDiskSpace, StopRecording); a
//   stopper that drains the ring runs the poll too, one at a time under m_PollLock;
// - the status thread: the StatusHost callbacks (ResetStreamState, StopRecording, preview restart);
// - the recorder's threads (Recorder.h): the RecorderHost callbacks.
//
// Locks, in the order they may be taken: the API lock (exports only), m_PollLock, the recorder's
// hand-off lock, the recorder's name lock, m_NameLock or m_AnalysisLock, then the writer's own lock
// or the index list's lock. The device
// guard is taken innermost, only around device-object calls. Of the engine's locks only m_PollLock
// is held while a message is sent or the preview callback runs (a stopper waiting for it keeps
// handling sent messages, and a poll's own thread never waits for it); none while a thread is
// waited for.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Callbacks.h"
#include "CaptureNotifier.h"
#include "Clock.h"
#include "ConverterControl.h"
#include "DeckControl.h"
#include "DeviceGuard.h"
#include "DeviceRecord.h"
#include "DvAnalysisState.h"
#include "DvFrameGeometry.h"
#include "FormatAnnouncer.h"
#include "FormatFindings.h"
#include "IPivrex.h"
#include "PrerollFeed.h"
#include "Recorder.h"
#include "RingReader.h"
#include "RingView.h"
#include "SharedTypes.h"
#include "StatusThread.h"
#include "StreamAnalyser.h"
#include "StreamFormatState.h"
#include "TimecodeStore.h"
#include "TsDetectionState.h"
#include "TsPacket.h"
#include "WindowHandle.h"
#include "WorkerThread.h"

namespace capture {

// What the engine takes from its surroundings; tests inject fakes.
struct EngineEnvironment {
    // Creates the device object (the device-graph library's ICreateInstanceIPivrex).
    std::function<HRESULT(IPIVREX**)> createDevice;
    plat::Clock* clock = &plat::systemClock();
    // Bytes available to the caller on the volume of a folder.
    std::function<std::optional<uint64_t>(const std::string& utf8Folder)> freeBytes;
    // The converter's settle pauses (empty: a real sleep).
    std::function<void(uint32_t ms)> pause;
    // False: StartThreads starts nothing, and tests run the capture poll themselves.
    bool threads = true;
    WriterOptions writer;
};

// 30,801,920 bytes, about 9.9 s of 25 Mbit/s.
constexpr uint32_t VIDEO_RING_SIZE = 163'840 * fmt::kTsPacketSize;
constexpr uint32_t AUDIO_RING_SIZE = 1'920'000;
constexpr uint32_t POLL_PERIOD_MS = 200;
constexpr uint32_t POLL_OVERRUN_PAUSE_MS = 30;
// How long a stop waits for a poll under way before it drains the ring itself; a capture thread
// blocked longer (in a callback, a send, a hung mount) leaves the stop undrained.
constexpr uint32_t DRAIN_WAIT_MS = 2000;
// A chunk buffer taken for a poll has this fraction more room than the poll needs.
constexpr size_t CHUNK_HEADROOM_DIVISOR = 8;
constexpr int NO_DATA_POLL_LIMIT = 15;  // 3 s of silence stop a recording
constexpr int KESSA_IDLE_POLLS = 10;
constexpr uint32_t MAX_DISCARD_SECONDS = 60;  // exclusive

class CCaptureEngine final : private avc::StatusHost, private RecorderHost {
public:
    explicit CCaptureEngine(EngineEnvironment environment);
    ~CCaptureEngine() override;
    CCaptureEngine(const CCaptureEngine&) = delete;
    CCaptureEngine& operator=(const CCaptureEngine&) = delete;

    // ---- bodies of the exports (the caller holds the API lock) ----
    int Create(WindowHandle window, int streamMask, DeviceRecord* video, DeviceRecord* audio,
               uint32_t statusMessage);
    int Initialize();
    int Start(PreviewCallBackFunc callback, uint32_t timecodeMessage);
    int End();
    int DecoderReset();
    int GetConnectType(StreamFormatRecord* format);
    int SetConnectType(int event, const DeviceChangeRecord* header, DeviceRecord* video, DeviceRecord* audio);
    int ChangeDevice(DeviceRecord* video, DeviceRecord* audio);
    int SaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText, int wide) {
        return m_Recorder.SaveStart(path, extension, userText, wide);
    }
    int AutoSplitSaveStart(const char16_t* basePath, const char16_t* extension, int startNumber) {
        return m_Recorder.AutoSplitSaveStart(basePath, extension, startNumber);
    }
    int ManualSplit(const char16_t* name, const char16_t* second) {
        return m_Recorder.ManualSplit(name, second);
    }
    int SaveEnd() { return StopRecordingAfterDrain(STOP_USER); }
    int DeckControl(int deckCode);
    int DeckStatus(int* deckCode);
    int64_t GetFreeSpaceLimit() const { return static_cast<int64_t>(m_Recorder.freeSpaceLimit()); }
    int SetFreeSpaceLimit(uint32_t low, uint32_t high);
    int EnableDiscardMode(uint32_t seconds);
    int TavrinStatus(int channel);
    int TavrinControl(int channel, int value);
    int GetDeviceFilterList(DeviceRecord** list, int audio);
    int SetPreviewEnabled(int enabled);
    int GetGraphBuilderEnabled();
    int SetDeviceStatusEnabled(int enabled);
    int SaveParameters();
    int ResetDeviceDriver();

    // ---- internal operations ----
    void StartThreads();
    // True when both threads ended within their bounds (none was left running detached).
    bool StopThreads();
    void EnsurePrerollBuffers();
    int SetupUsbDevice(DeviceRecord* video, DeviceRecord* audio);
    // 1 when a detected stream was reset. Any thread.
    int ResetStreamState(int notify);
    // 1 when a recording was on. Any thread; of two callers only one stops the recording.
    int StopRecording(int32_t reason) { return m_Recorder.StopRecording(reason); }
    // A stop that is no fault: the whole frames or packets the device already delivered are
    // recorded first. Any thread.
    int StopRecordingAfterDrain(int32_t reason) {
        return m_Recorder.StopRecordingAfterDrain(reason, m_PollThread.load() == std::this_thread::get_id());
    }
    // 1 when a file was closed.
    int CloseRecordingFile(int64_t frames) { return m_Recorder.CloseRecordingFile(frames); }
    // Forms the next file's path (and *next when given). Always 1.
    int BuildNextFileName(std::u16string* next) { return m_Recorder.BuildNextFileName(next); }
    // 1 to go on recording in this poll.
    int CheckDiskSpace() { return m_Recorder.CheckDiskSpace(); }
    std::u16string FormatTimestamp(int64_t wallSeconds) const {
        return m_Recorder.FormatTimestamp(wallSeconds);
    }

    // ---- the capture thread ----
    // One poll; the thread runs it every 200 ms, tests call it directly.
    void Poll();
    // One poll that only records: the ring's whole frames or packets reach the writer.
    void Drain();

    // ---- state for the program's thread and tests ----
    int32_t currentStreamType() const { return m_StreamType.load(); }
    bool isRecording() const { return m_Recorder.isRecording(); }
    bool hasDevice() { return m_Device.hasDevice(); }
    bool threadsRunning() const;
    const uint8_t* videoRing() const { return m_VideoRing.get(); }
    // The ring's memory lives while a capture thread (also one left running) may read it.
    std::weak_ptr<const uint8_t[]> videoRingOwner() const { return m_VideoRing; }
    // Capture-thread state: read it only where the poll runs on the reader's own thread.
    uint32_t videoReadPos() const { return m_Reader.videoReadPos(); }
    int64_t framesRecorded() const { return m_Recorder.framesRecorded(); }
    WriterThread& writer() { return m_Recorder.writer(); }
    Recorder& recorder() { return m_Recorder; }
    avc::StatusThread& statusThread() { return m_StatusThread; }
    std::u16string filePath() const { return m_Recorder.filePath(); }
    DvFrameGeometry dvGeometry();
    int32_t formatCode();
    bool detected();
    PrerollFeed& preroll() { return m_Preroll; }
    int32_t audioStatus() const { return m_AudioStatus.load(); }
    int32_t model() const;

private:
    enum class PollMode { Live, Drain };

    // ---- life cycle helpers (CaptureEngine.cpp) ----
    void ReleaseDevice();
    // Opens the video device and reads its stream type, trying once more after a failure; -1
    // when both tries fail.
    int32_t OpenVideoAndQueryType(DeviceRecord* video);
    void SetStreamType(int32_t type);
    // Opens the separate audio input; its probe result, or nothing when it did not open.
    std::optional<int32_t> OpenAudioInput(DeviceRecord* audio, const char16_t* namePart);
    // The audio record's channels, rate and sample size become the stream format's.
    void TakeAudioFormat(const DeviceRecord* audio);
    // Hands the rings to the sinks and runs the graph; the capture thread starts reading at 0.
    HRESULT RunGraphAndRestartRings();
    bool DeviceCall(const std::function<void(IPIVREX&)>& fn) { return m_Device.call(fn); }

    // ---- capture thread (CaptureThread.cpp) ----
    void CaptureThreadBody(plat::WorkerThread& self);
    // Runs one poll under m_PollLock (held by the caller).
    void PollLocked(PollMode mode);
    bool ReadPositions(RingPoll& pos);
    void IdleWatch(uint32_t writePos);
    // The analyser's work on the poll's bytes under m_AnalysisLock; then its findings are posted.
    AnalysisResult Analyse(const StreamAnalyser& analyser, int32_t type, NewBytes& bytes);
    // The analysis members as the analysers see them; the caller holds m_AnalysisLock.
    AnalysisState LockedAnalysisState();
    // What failed and where: the kept bytes end where the first failing unit starts.
    void LogIntegrityFailure(const StreamAnalyser& analyser, const RingPoll& pos, const NewBytes& kept,
                             uint32_t pollEnd) const;
    void OnIntegrityFailure();
    void OnRingOverrun(const RingPoll& pos);
    // True when the sink, while this poll read, wrote over bytes it read.
    bool SinkOverwroteTaken(const RingPoll& pos);
    void OnNoData();
    // m_ChunkBuffer holds size bytes, in a buffer reused from an earlier poll or the recorder's pool.
    void TakeChunkBuffer(size_t size);
    // The poll's bytes (m_ChunkBuffer, and m_AudioBuffer when audio) to the preview.
    void FeedPreview(int32_t type, bool audio);

    // RecorderHost (the recorder's threads)
    int32_t streamMask() const override { return m_StreamMask.load(); }
    StreamFormatRecord streamFormat() override;
    void rescanFormat() override;
    void restartDvAlignment() override;
    void onStreamLost() override;
    TsIndexContext tsIndexContext() override;
    void drainBeforeStop() override { Drain(); }
    // StatusHost (status thread)
    int32_t videoBus() const override { return m_VideoBus.load(); }
    bool statusEnabled() const override { return m_StatusEnabled.load() == 1; }
    int32_t streamType() const override { return m_StreamType.load(); }
    bool recording() const override { return m_Recorder.isRecording(); }
    void resetStreamState(int notify) override { ResetStreamState(notify); }
    void stopRecording(StopReason reason) override { StopRecordingAfterDrain(reason); }
    void restartPreview() override { m_Preroll.restart(); }

    EngineEnvironment m_Env;
    plat::Clock& m_Clock;
    CaptureNotifier m_Notifier;
    FormatAnnouncer m_Announcer{m_Notifier};

    std::atomic<bool> m_Created{false};  // CaptureCreate has run (the owner is set)
    std::atomic<int32_t> m_StreamMask{0};
    std::atomic<int32_t> m_VideoBus{BUS_OTHER};
    std::atomic<int32_t> m_AudioBus{BUS_OTHER};
    std::atomic<int32_t> m_StreamType{STREAM_NONE};
    std::atomic<int32_t> m_AudioStatus{AUDIO_OPEN_FAILED};
    std::atomic<int32_t> m_StatusEnabled{1};
    std::atomic<int32_t> m_PreviewEnabled{1};
    std::atomic<PreviewCallBackFunc> m_PreviewCallback{nullptr};
    std::atomic<int32_t> m_DiscardActive{0};
    std::atomic<int64_t> m_DiscardUntil{0};

    // The device object and the ring memory handed to it.
    DeviceGuard m_Device;
    // The rings are shared with each poll under way, so a capture thread left running after a
    // bounded stop never reads freed memory.
    std::shared_ptr<uint8_t[]> m_VideoRing;  // guarded by the device guard
    uint32_t m_VideoRingSize = 0;            // guarded by the device guard
    std::shared_ptr<uint8_t[]> m_AudioRing;  // guarded by the device guard
    uint32_t m_AudioRingSize = 0;            // guarded by the device guard
    bool m_RingRestart = false;              // guarded by the device guard: the sink starts at 0 again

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
    std::unique_ptr<plat::WorkerThread> m_CaptureThread;  // program's thread

    PrerollFeed m_Preroll;

    // Stream analysis; guarded by m_AnalysisLock.
    std::mutex m_AnalysisLock;
    StreamFormatState m_Format;
    DvAnalysisState m_DvState;
    TsDetectionState m_TsState;
    TimecodeStore m_Timecode;
    DvFrameGeometry m_DvGeometry{};
    // A DIF block or TS packet across the ring's end.
    std::array<uint8_t, fmt::kTsPacketSize> m_BlockScratch{};
    int32_t m_DvAligned = 0;
    int32_t m_FormatScanLatch = 0;

    // The device format; guarded by m_NameLock.
    mutable std::mutex m_NameLock;
    StreamFormatRecord m_StreamFormat{};

    Recorder m_Recorder;
    avc::ConverterControl m_Converter;
    avc::DeckControl m_Deck;
    avc::StatusThread m_StatusThread;
};

}  // namespace capture
