// The capture engine: owns the device object, the video and audio rings it fills (CaptureRings),
// the capture thread (CaptureThread), the status thread, the stream analysis state, the pre-roll,
// the recorder with its file writer, and the settings the exports set (CaptureSettings). It runs
// the device's life cycle and the operations the other parts call back. The exports
// (CaptureExports.cpp) call its operations under the library's API lock; its own threads never
// take that lock.
//
// Threads that enter the engine:
// - the program's thread through the exports;
// - the capture thread (CaptureThread.h): ResetStreamState after a lost stream, and through the
//   recorder StopRecording; a stopper that drains the ring runs the poll too, one at a time under
//   the poll lock;
// - the status thread: its requests through EngineStatusHost (ResetStreamState, the stop);
// - the recorder's threads (Recorder.h): their requests through EngineRecorderHost.
//
// Locks, in the order they may be taken: the API lock (exports only), the capture thread's poll
// lock, the recorder's hand-off lock, the recorder's name lock, the stream format's lock or the
// analysis lock, then the writer's own lock or the index list's lock. The device guard is taken
// innermost, only around device-object calls. Of these only the poll lock is held while a message
// is sent or the preview callback runs (a stopper waiting for it keeps handling sent messages, and
// a poll's own thread never waits for it); none while a thread is waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Callbacks.h"
#include "CaptureNotifier.h"
#include "CaptureRings.h"
#include "CaptureSettings.h"
#include "CaptureThread.h"
#include "Clock.h"
#include "ConverterControl.h"
#include "DeckControl.h"
#include "DeviceGuard.h"
#include "DeviceRecord.h"
#include "DvFrameGeometry.h"
#include "EngineRecorderHost.h"
#include "EngineStatusHost.h"
#include "IPivrex.h"
#include "PrerollFeed.h"
#include "Recorder.h"
#include "SharedTypes.h"
#include "StatusThread.h"
#include "StreamAnalysisState.h"
#include "WindowHandle.h"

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
    // False: StartThreads starts nothing, and tests run the capture and status polls themselves.
    bool threads = true;
    WriterOptions writer;
};

constexpr uint32_t MAX_DISCARD_SECONDS = 60;  // exclusive

class CCaptureEngine final {
public:
    explicit CCaptureEngine(EngineEnvironment environment);
    ~CCaptureEngine();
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
        return m_Recorder.StopRecordingAfterDrain(reason, m_CaptureThread.onPollThread());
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

    // One capture poll; the thread runs it every 200 ms, tests call it directly.
    void Poll() { m_CaptureThread.poll(); }
    // One status poll; the thread runs it every 250 ms, tests call it directly.
    void PollStatus() { m_StatusThread.pollOnce(); }

    // ---- state for the program's thread and tests ----
    int32_t currentStreamType() const { return m_Settings.streamType.load(); }
    bool isRecording() const { return m_Recorder.isRecording(); }
    bool hasDevice() { return m_Device.hasDevice(); }
    bool threadsRunning() const;
    const uint8_t* videoRing();
    // The ring's memory lives while a capture thread (also one left running) may read it.
    std::weak_ptr<const uint8_t[]> videoRingOwner();
    // Capture-thread state: read it only where the poll runs on the reader's own thread.
    uint32_t videoReadPos() const { return m_CaptureThread.videoReadPos(); }
    int64_t framesRecorded() const { return m_Recorder.framesRecorded(); }
    std::u16string filePath() const { return m_Recorder.filePath(); }
    DvFrameGeometry dvGeometry() { return m_Analysis.dvGeometry(); }
    int32_t formatCode() { return m_Analysis.formatCode(); }
    bool detected() { return m_Analysis.detected(); }
    int32_t audioStatus() const { return m_Settings.audioStatus.load(); }
    int32_t model() const;

private:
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

    EngineEnvironment m_Env;
    plat::Clock& m_Clock;
    CaptureNotifier m_Notifier;

    std::atomic<bool> m_Created{false};  // CaptureCreate has run (the owner is set)
    CaptureSettings m_Settings;

    // The device object and the ring memory handed to it.
    DeviceGuard m_Device;
    CaptureRings m_Rings;  // guarded by the device guard

    StreamAnalysisState m_Analysis;
    PrerollFeed m_Preroll;
    // The answers to the recorder and the status thread (also about parts declared below them).
    EngineRecorderHost m_RecorderHost{*this, m_Settings, m_Analysis, m_CaptureThread};
    EngineStatusHost m_StatusHost{*this, m_Settings, m_Recorder, m_Preroll};
    Recorder m_Recorder;
    avc::ConverterControl m_Converter;
    avc::DeckControl m_Deck;
    avc::StatusThread m_StatusThread;
    CaptureThread m_CaptureThread;  // last: its thread reads every part above
};

}  // namespace capture
