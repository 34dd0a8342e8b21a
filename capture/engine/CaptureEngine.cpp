// The engine's life cycle: construction, creating and initialising, changing the device, device
// events, ending, the start and stop of the capture and status threads and the detection reset;
// plus the small export bodies that only read or set a field.
#include "CaptureEngine.h"

#include <cstdint>

#include "File.h"
#include "StreamKind.h"
#include "Utf16.h"

namespace capture {

// Without an injected clock the system clock is used. The capture thread gets a callback that
// resets the stream state with notify 0.
CCaptureEngine::CCaptureEngine(EngineEnvironment environment)
    : m_Env(std::move(environment)),
      m_Clock(m_Env.clock ? *m_Env.clock : plat::systemClock()),
      m_Recorder(m_RecorderHost, m_Notifier, {&m_Clock, m_Env.freeBytes, m_Env.writer}),
      m_Converter(m_Device, m_Notifier, m_Env.pause),
      m_Deck(m_Device, m_Converter),
      m_StatusThread(m_StatusHost, m_Device, m_Converter, m_Deck, m_Notifier, m_Clock),
      m_CaptureThread({m_Clock, m_Device, m_Rings, m_Settings, m_Analysis, m_Notifier, m_Preroll, m_Recorder,
                       m_Converter, m_StatusThread, [this] { ResetStreamState(0); }, this}) {
    // notify 0 posts a reset only when the analysis reports a detected stream.
    ResetStreamState(0);
}

// Threads stop first so that no poll reaches the writer or the device object while they are torn
// down.
CCaptureEngine::~CCaptureEngine() {
    // The exports end the engine with CaptureEnd; a library unloaded without it still must not
    // leave threads running on a destroyed engine.
    StopThreads();
    m_Recorder.writer().Close();
    if (IPIVREX* old = m_Device.exchange(nullptr)) old->Release();
}

bool CCaptureEngine::threadsRunning() const { return m_CaptureThread.running() || m_StatusThread.running(); }

// ---- creating ----

int CCaptureEngine::Create(WindowHandle window, int streamMask, DeviceRecord* video, DeviceRecord* audio,
                           uint32_t statusMessage) {
    // Set before any failure return, so End releases the device and rings even after a failed
    // create.
    m_Created.store(true);
    m_Settings.streamMask.store(streamMask);
    m_Notifier.setWindow(window, statusMessage);

    ReleaseDevice();  // a repeated call replaces the device object; the threads go on polling
    {
        // The rings are guarded by the device guard, so they are allocated under it.
        DeviceGuard::Scope scope(m_Device);
        m_Rings.allocateVideo();
    }

    IPIVREX* device = nullptr;
    // A missing creator counts as a failed creation.
    const HRESULT created = m_Env.createDevice ? m_Env.createDevice(&device) : E_FAIL;
    if (FAILED(created) || !device) {
        m_Settings.streamType.store(STREAM_NONE);  // no device, no stream
        // The engine stays created, but Initialize refuses to run without a device.
        return 0;
    }
    {
        DeviceGuard::Scope scope(m_Device);
        m_Device.exchange(device);
        // The capture thread starts reading the rings at 0 again for the new device.
        m_Rings.markRestart();
        device->SetNotifyWindow(window);
        device->RegisterDeviceNotify();
        device->SetFormatMask(streamMask);
    }

    const int32_t type = OpenVideoAndQueryType(video);
    m_Settings.streamType.store(type);
    // Types with separate audio set up the audio input too; otherwise the audio record is marked
    // as carrying no stream.
    if (fmt::HasSeparateAudio(type))
        SetupUsbDevice(video, audio);
    else if (audio)
        audio->FormatType = STREAM_NONE;

    // Each creation sizes the pre-roll buffers for the newly opened device.
    m_Preroll.freeBuffers();
    // Freed first so the buffers are sized for the new type even when a leftover size would do.
    EnsurePrerollBuffers();

    // The device object is kept but closed when no stream type could be read; creation still
    // returns 1.
    if (type == STREAM_NONE) DeviceCall([](IPIVREX& d) { d.CloseDevice(); });
    // A missing record gives BUS_OTHER.
    m_Settings.videoBus.store(video ? video->Bus : BUS_OTHER);
    m_Settings.audioBus.store(audio ? audio->Bus : BUS_OTHER);
    return 1;
}

void CCaptureEngine::ReleaseDevice() {
    IPIVREX* old = nullptr;
    {
        DeviceGuard::Scope scope(m_Device);
        // The graph is stopped and the device closed and unregistered under the guard, before the
        // pointer is cleared.
        if (IPIVREX* d = scope.device()) {
            d->StopGraph();
            d->CloseDevice();
            d->UnregisterDeviceNotify();
        }
        old = m_Device.exchange(nullptr);
        m_Rings.markRestart();
    }
    // No polling thread can reach the old object any more.
    if (old) old->Release();
}

int32_t CCaptureEngine::OpenVideoAndQueryType(DeviceRecord* video) {
    if (!video) return STREAM_NONE;
    int32_t type = STREAM_NONE;
    DeviceCall([&](IPIVREX& d) {
        m_Rings.markRestart();
        // Two tries: a failed open or type query is tried once more, and the first success ends
        // the loop. A type read by a failed query is never taken.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int read = STREAM_NONE;
            if (SUCCEEDED(d.OpenVideoDevice(video)) && SUCCEEDED(d.GetVideoFormatType(&read))) {
                type = read;
                return;
            }
        }
    });
    return type;
}

void CCaptureEngine::SetStreamType(int32_t type) {
    // exchange returns the old type, so the pre-roll buffers are resized only when the type really
    // changes.
    if (m_Settings.streamType.exchange(type) != type) EnsurePrerollBuffers();
}

void CCaptureEngine::EnsurePrerollBuffers() { m_Preroll.ensureBuffers(m_Settings.streamType.load()); }

HRESULT CCaptureEngine::RunGraphAndRestartRings() {
    HRESULT hr = E_FAIL;
    DeviceCall([&](IPIVREX& d) {
        // The rings go to the sinks before every run, so an audio ring allocated for a device
        // chosen later is used too. The sink starts at offset 0 again.
        m_Rings.handTo(d);
        hr = d.RunGraph();
        m_Rings.markRestart();
    });
    return hr;
}

// ---- initialising ----

int CCaptureEngine::Initialize() {
    // Needs both a successful Create and a device object.
    if (!m_Created.load() || !m_Device.hasDevice()) return 0;
    if (!m_Converter.InitializeConverter()) return 0;

    const int32_t mode = m_Deck.GetDeviceMode();
    m_StatusThread.setDeviceMode(mode);
    m_Notifier.postStatus(CAPN_DEVICE_MODE, mode);

    // Only DV reads the video system for its frame geometry. A failed query leaves the geometry as
    // it was and goes on.
    if (m_Settings.streamType.load() == STREAM_DV) {
        int system = -1;
        HRESULT hr = E_FAIL;
        DeviceCall([&](IPIVREX& d) { hr = d.GetVideoSystem(&system); });
        if (SUCCEEDED(hr)) {
            const DvFrameGeometry geometry = DvFrameGeometry::fromVideoSystem(system);
            m_Analysis.setDvGeometry(geometry);
            // An invalid geometry returns 0 before any thread starts.
            if (!geometry.valid()) return 0;
        }
    }

    // Threads start before the graph runs. A failing run returns 0 but leaves them running.
    StartThreads();
    return SUCCEEDED(RunGraphAndRestartRings()) ? 1 : 0;
}

int CCaptureEngine::Start(PreviewCallBackFunc callback, uint32_t timecodeMessage) {
    m_Settings.previewCallback.store(callback);
    m_Notifier.setTimecodeMessage(timecodeMessage);
    return 1;
}

// ---- changing the device ----

int CCaptureEngine::ChangeDevice(DeviceRecord* video, DeviceRecord* audio) {
    if (!m_Device.hasDevice()) return 0;
    // The graph is stopped before anything is reopened; a failure below returns 0 with the graph
    // still stopped.
    DeviceCall([](IPIVREX& d) { d.StopGraph(); });

    // With no video record only the audio input is changed.
    if (!video) {
        const std::optional<int32_t> probe = OpenAudioInput(audio, nullptr);
        if (!probe) return 0;
        m_Settings.audioStatus.store(*probe);
        TakeAudioFormat(audio);
        return SUCCEEDED(RunGraphAndRestartRings()) ? 1 : 0;
    }

    const int32_t type = OpenVideoAndQueryType(video);
    SetStreamType(type);
    if (type == STREAM_NONE) {
        DeviceCall([](IPIVREX& d) { d.CloseDevice(); });
        return 0;
    }
    m_Settings.updateStreamFormat([&](StreamFormatRecord& format) {
        plat::copyBounded(format.DeviceName, DEVICE_NAME_CHARS,
                          plat::fixedText(video->FriendlyName, DEVICE_NAME_CHARS));
    });

    // A failed audio open is tolerated here: the audio status and format keep their old values and
    // the graph still runs.
    if (fmt::HasSeparateAudio(type)) {
        SetupUsbDevice(video, audio);
        if (const std::optional<int32_t> probe = OpenAudioInput(audio, video->FriendlyName)) {
            m_Settings.audioStatus.store(*probe);
            TakeAudioFormat(audio);
        }
    } else {
        m_Settings.audioStatus.store(AUDIO_IN_STREAM);
    }
    return SUCCEEDED(RunGraphAndRestartRings()) ? 1 : 0;
}

std::optional<int32_t> CCaptureEngine::OpenAudioInput(DeviceRecord* audio, const char16_t* namePart) {
    HRESULT opened = E_FAIL;
    int probe = AUDIO_NO_PCM;
    DeviceCall([&](IPIVREX& d) {
        opened = d.OpenAudioDevice(audio, namePart);
        if (SUCCEEDED(opened)) d.GetAudioProbeResult(&probe);
    });
    // Also empty when no device call ran, since opened stays E_FAIL.
    if (FAILED(opened)) return std::nullopt;
    return probe;
}

void CCaptureEngine::TakeAudioFormat(const DeviceRecord* audio) {
    if (!audio) return;
    m_Settings.updateStreamFormat([&](StreamFormatRecord& format) {
        format.Channels = audio->Channels;
        format.SamplesPerSec = audio->SamplesPerSec;
        format.BitsPerSample = audio->BitsPerSample;
    });
}

// ---- device events ----

int CCaptureEngine::SetConnectType(int event, const DeviceChangeRecord* header, DeviceRecord* video,
                                   DeviceRecord* audio) {
    // Event 1 is an arrival: the device is told of it and the type is read again.
    if (event == 1) {
        // Without a device object the current type is reported unchanged.
        if (!m_Device.hasDevice()) return m_Settings.streamType.load();
        int32_t type = STREAM_NONE;
        bool ok = false;
        DeviceCall([&](IPIVREX& d) {
            m_Rings.markRestart();
            int action = 0;
            int read = STREAM_NONE;
            ok = SUCCEEDED(d.OnDeviceChangeNotify(DBT_DEVICEARRIVAL, header, &action, video, nullptr)) &&
                 SUCCEEDED(d.GetVideoFormatType(&read));
            type = read;
        });
        if (!ok) {
            SetStreamType(STREAM_NONE);
            return STREAM_NONE;
        }
        // Only a changed type resizes the pre-roll and forms the next file name.
        if (m_Settings.streamType.load() != type) {
            SetStreamType(type);
            BuildNextFileName(nullptr);
        }
        if (!fmt::HasSeparateAudio(type)) {
            m_Settings.audioStatus.store(AUDIO_IN_STREAM);
            return type;
        }
        // Unlike ChangeDevice, the input is opened before the USB setup, which runs only when it
        // opened; a failed open is recorded as AUDIO_OPEN_FAILED.
        const std::optional<int32_t> probe = OpenAudioInput(audio, video ? video->FriendlyName : nullptr);
        m_Settings.audioStatus.store(probe.value_or(AUDIO_OPEN_FAILED));
        if (probe) SetupUsbDevice(video, audio);
        return type;
    }
    // Event 2 is a removal: the recorder reacts, then a requested reset is always posted.
    if (event == 2) {
        m_Recorder.OnDeviceRemoved(m_Device.hasDevice(), [this] { SetStreamType(STREAM_NONE); });
        ResetStreamState(1);
        return STREAM_NONE;
    }
    // Other events only report the current type.
    return m_Settings.streamType.load();
}

// ---- ending ----

int CCaptureEngine::End() {
    // A drained stop comes first, so the frames already delivered are recorded before the threads
    // stop.
    StopRecordingAfterDrain(STOP_STREAM_ERROR);
    m_Settings.streamType.store(STREAM_NONE);
    StopThreads();
    // Without a creation there is no device or ring to release.
    if (!m_Created.load()) return 1;

    ReleaseDevice();
    // The device object is gone. A capture thread left running by its bounded stop keeps its
    // poll's share of the rings, so the memory goes when that poll ends.
    {
        DeviceGuard::Scope scope(m_Device);
        m_Rings.free();
    }
    m_Preroll.freeBuffers();
    // An ended engine holds no stream: a later create starts detecting afresh, as a new engine
    // would (2 = no notification; the program is shutting down).
    ResetStreamState(2);
    return 1;
}

// ---- threads ----

void CCaptureEngine::StartThreads() {
    if (!m_Env.threads) return;
    m_CaptureThread.start();
    m_StatusThread.start();
}

bool CCaptureEngine::StopThreads() {
    // The status thread is stopped first. The capture stop sits on the left of && so it always
    // runs, even when the status stop ran over its bound.
    const bool statusEnded = m_StatusThread.stop();
    return m_CaptureThread.stop() && statusEnded;
}

// ---- small export bodies ----

int CCaptureEngine::DecoderReset() {
    // Only the pre-roll restarts; the detection state is untouched.
    m_Preroll.restart();
    return 1;
}

int CCaptureEngine::GetConnectType(StreamFormatRecord* format) {
    // A null record returns the type alone.
    if (format) *format = m_Settings.streamFormat();
    return m_Settings.streamType.load();
}

int CCaptureEngine::DeckControl(int deckCode) { return m_Deck.DeckCommand(deckCode); }

int CCaptureEngine::DeckStatus(int* deckCode) {
    if (!deckCode) return 0;
    *deckCode = m_StatusThread.deckStatus();
    return 1;
}

int CCaptureEngine::SetFreeSpaceLimit(uint32_t low, uint32_t high) {
    // The two halves form one 64-bit byte count: high 1 and low 0 give 4294967296.
    m_Recorder.setFreeSpaceLimit(uint64_t(high) << 32 | low);
    return 1;
}

int CCaptureEngine::EnableDiscardMode(uint32_t seconds) {
    // Accepts 1 to 59 seconds, and only while no recording is on.
    if (seconds == 0 || seconds >= MAX_DISCARD_SECONDS || m_Recorder.isRecording()) return 0;
    // Discarding lasts until that wall-clock second: at second 1000 with 10 requested, until 1010.
    m_Settings.discardUntil.store(m_Clock.wallSeconds() + seconds);
    m_Settings.discardActive.store(1);
    return 1;
}

int CCaptureEngine::TavrinStatus(int channel) { return m_Converter.readChannel(channel); }
int CCaptureEngine::TavrinControl(int channel, int value) { return m_Converter.writeChannel(channel, value); }
int CCaptureEngine::SaveParameters() { return m_Converter.SaveParameters(); }
int CCaptureEngine::ResetDeviceDriver() { return m_Converter.ResetDeviceDriver(); }

int CCaptureEngine::GetDeviceFilterList(DeviceRecord** list, int audio) {
    int count = 0;
    // 0 when the device call did not run.
    DeviceCall([&](IPIVREX& d) { count = d.GetDeviceList(list, audio); });
    return count;
}

int CCaptureEngine::SetPreviewEnabled(int enabled) {
    m_Settings.previewEnabled.store(enabled);
    return 1;
}

int CCaptureEngine::GetGraphBuilderEnabled() {
    int has = 0;
    DeviceCall([&](IPIVREX& d) { has = d.HasGraph(); });
    return has;
}

int CCaptureEngine::SetDeviceStatusEnabled(int enabled) {
    m_Settings.statusEnabled.store(enabled);
    return 1;
}

int32_t CCaptureEngine::model() const { return m_Converter.model(); }

const uint8_t* CCaptureEngine::videoRing() {
    // Read under the device guard, which guards the rings.
    DeviceGuard::Scope scope(m_Device);
    return m_Rings.video();
}

std::weak_ptr<const uint8_t[]> CCaptureEngine::videoRingOwner() {
    DeviceGuard::Scope scope(m_Device);
    return m_Rings.videoOwner();
}

// ---- detection reset ----

int CCaptureEngine::ResetStreamState(int notify) {
    // reset reports whether a stream had been detected, and that decides the return value.
    const bool wasDetected = m_Analysis.reset();
    m_Preroll.restart();
    m_StatusThread.clearDeckOffPlay();
    // notify 1 posts a requested reset even when nothing was detected; notify 0 posts a lost
    // stream only after a detection; notify 2 never posts.
    if (notify == 1) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_REQUESTED);
    if (!wasDetected) return 0;
    if (notify == 0) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_STREAM_LOST);
    return 1;
}

}  // namespace capture
