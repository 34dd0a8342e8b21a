// The capture graph (see GraphControl.h).
#include "GraphControl.h"

#include <cstring>
#include <new>
#include <vector>

#include "DeckModeTable.h"
#include "DeviceCategory.h"
#include "Log.h"
#include "SharedTypes.h"
#include "Utf16.h"

namespace pivrex {
namespace {

// Tag that every log line of this file carries.
constexpr const char* kLog = "devicegraph";

using namespace plat::devices;

// Names the filters join the graph under; the video and the audio source both use SOURCE_NAME.
constexpr char16_t SOURCE_NAME[] = u"SourceDevice";
constexpr char16_t VIDEO_SINK_NAME[] = u"VideoRingBuffer";
constexpr char16_t AUDIO_SINK_NAME[] = u"AudioRingBuffer";

// A view of a fixed-width DEVICE_NAME_CHARS field, bounded by plat::fixedText, so names and paths
// compare as text.
std::u16string_view textOf(const char16_t (&field)[DEVICE_NAME_CHARS]) {
    return plat::fixedText(field, DEVICE_NAME_CHARS);
}

// The audio device an open takes: the first whose name contains namePart; without a name part
// the first one (empty requested name) or the one named exactly.
bool ChosenAudio(const DeviceRecord& candidate, const DeviceRecord& request, const char16_t* namePart) {
    const std::u16string_view name = textOf(candidate.FriendlyName);
    // A name part wins over the requested name: u"USB" takes a device named u"USB Audio" whatever
    // FriendlyName the request holds.
    if (namePart != nullptr) return name.find(std::u16string_view(namePart)) != std::u16string_view::npos;
    const std::u16string_view wanted = textOf(request.FriendlyName);
    // Without a name part, a request whose FriendlyName is empty takes the first PCM device the
    // loop reaches.
    return wanted.empty() || wanted == name;
}

}  // namespace

CGraphControl::~CGraphControl() { Teardown(); }

// Sinks are removed before their sources and audio before video; each output pin is cleared before
// its source goes, since it points into that filter.
void CGraphControl::Teardown() {
    // Cleared first, so GetAudioFormat reports no format even when no graph was built.
    m_AudioFormatKnown = false;
    if (!m_Graph) return;
    // A filter's reference is dropped only when its removal succeeded.
    if (m_AudioSink && SUCCEEDED(m_Graph->removeFilter(m_AudioSink->GetFilter().get()))) m_AudioSink.reset();
    if (m_AudioSource) {
        m_AudioOutPin = nullptr;
        if (SUCCEEDED(m_Graph->removeFilter(m_AudioSource.get()))) m_AudioSource.reset();
    }
    if (m_VideoSink && SUCCEEDED(m_Graph->removeFilter(m_VideoSink->GetFilter().get()))) m_VideoSink.reset();
    if (m_VideoSource) {
        m_VideoOutPin = nullptr;
        if (SUCCEEDED(m_Graph->removeFilter(m_VideoSource.get()))) m_VideoSource.reset();
    }
    // The AV/C interfaces are dropped before the graph, which goes last because every removeFilter
    // above needs it.
    m_TimecodeReader.reset();
    m_Transport.reset();
    m_ExtDevice.reset();
    m_Graph.reset();
}

// The steps run in order on a new graph; the first failure returns with what was built so far
// still in it, and m_GraphComplete is set only once the video sink has connected.
HRESULT CGraphControl::BuildVideoGraph(DeviceRecord* record, int mask) {
    m_Graph.reset(new (std::nothrow) FilterGraph());
    if (!m_Graph) return E_OUTOFMEMORY;
    HRESULT hr = OpenVideoSource(record, mask);
    if (FAILED(hr)) return hr;
    hr = AddVideoSink();
    if (FAILED(hr)) return hr;
    hr = ConnectVideoSink();
    if (SUCCEEDED(hr)) m_GraphComplete = true;
    return hr;
}

// Fills entry only when FriendlyName can be read; otherwise it stays as the caller zeroed it.
// Audio entries get an empty DevicePath and keep their WaveInID when it cannot be read; video
// entries take their bus from the path, -1 when the path is missing.
void CGraphControl::ReadDeviceProperties(const Moniker& device, DeviceRecord* entry, bool audio) const {
    std::u16string text;
    if (FAILED(device.readString("FriendlyName", &text))) return;
    plat::copyBounded(entry->FriendlyName, DEVICE_NAME_CHARS, text);
    if (audio) {
        int32_t waveIn = 0;
        if (SUCCEEDED(device.readInt("WaveInID", &waveIn))) entry->WaveInID = waveIn;
        entry->DevicePath[0] = 0;
        return;
    }
    if (FAILED(device.readString("DevicePath", &text))) text.clear();
    plat::copyBounded(entry->DevicePath, DEVICE_NAME_CHARS, text);
    entry->Bus = BusOfDevicePath(textOf(entry->DevicePath));
    entry->WaveInID = 0;
}

// Walks devices in enumeration order and opens the first that binds, has a recognised type inside
// mask, matches the requested path and joins the graph; E_FAIL when none does.
HRESULT CGraphControl::OpenVideoSource(DeviceRecord* record, int mask) {
    if (record == nullptr) return E_POINTER;
    m_FormatMask = mask;
    std::vector<Moniker> devices;
    // Any result but S_OK, success codes included, ends the open.
    if (enumerateCategory(CLSID_VideoInputDeviceCategory, &devices) != S_OK) return E_FAIL;

    for (size_t index = 0; index < devices.size(); ++index) {
        Moniker& device = devices[index];
        std::shared_ptr<Filter> filter;
        if (FAILED(device.bindFilter(&filter))) {
            plat::log(plat::LogLevel::Info, kLog, "video device %zu skipped: it cannot be bound", index);
            continue;
        }
        const VideoProbe probe = ProbeVideoFormat(*filter);
        // Written for every probed device, so after a failed open it holds the type of the last
        // one probed.
        m_VideoFormatType = probe.type;
        if (probe.type == -1) {
            plat::log(plat::LogLevel::Info, kLog, "video device %zu skipped: no recognised format", index);
            continue;
        }
        if (!FormatInMask(probe.type, mask)) {
            plat::log(plat::LogLevel::Info, kLog,
                      "video device %zu refused: stream type %d is not in mask 0x%x", index, probe.type,
                      static_cast<unsigned>(mask));
            continue;
        }

        DeviceRecord found{};
        ReadDeviceProperties(device, &found, false);
        // An empty requested path takes any device; a non-empty one must match exactly, case
        // included.
        if (record->DevicePath[0] != 0 && textOf(record->DevicePath) != textOf(found.DevicePath)) continue;
        if (FAILED(m_Graph->addFilter(filter, SOURCE_NAME))) {
            plat::log(plat::LogLevel::Warn, kLog, "video device %s skipped: it cannot join the graph",
                      plat::toUtf8(textOf(found.DevicePath)).c_str());
            continue;
        }

        m_VideoSource = filter;
        m_VideoOutPin = probe.pin;
        m_VideoType = probe.mediaType;
        m_StrideMode = probe.stride;
        m_OpenDevicePath = std::u16string(textOf(found.DevicePath));
        std::memcpy(record->DevicePath, found.DevicePath, sizeof record->DevicePath);
        std::memcpy(record->FriendlyName, found.FriendlyName, sizeof record->FriendlyName);
        // Picture size and rate are written back only for YUY2 and Motion-JPEG; for DV and TS the
        // caller's values stay.
        if (probe.type == STREAM_YUV422 || probe.type == STREAM_MJPEG) {
            record->Width = probe.width.value_or(0);
            record->Height = probe.height.value_or(0);
            record->FrameRate = probe.frameRate.value_or(0.0);
        }
        record->Bus = found.Bus;

        m_ExtDevice.reset();
        HRESULT result = S_OK;
        // Only an AV/C unit giving DV or TS gets the external device, transport and time-code
        // reader; for any other device result stays S_OK.
        if (found.Bus == BUS_AVC && (probe.type == STREAM_DV || probe.type == STREAM_MPEG2TS)) {
            if (FAILED(device.bindExternalDevice(&m_ExtDevice))) m_ExtDevice.reset();
            if (m_ExtDevice && probe.type == STREAM_DV) {
                int32_t rate = 0;
                if (SUCCEEDED(m_ExtDevice->getCapability(ED_DEVCAP_NORMAL_RATE, &rate, nullptr))) {
                    // A normal rate of 25 gives system 1, 29.97 or 30 gives 0, any other 2; a
                    // failed read leaves the earlier value, which is 2 on a new object.
                    m_VideoSystem = rate == ED_RATE_25                             ? 1
                                    : (rate == ED_RATE_2997 || rate == ED_RATE_30) ? 0
                                                                                   : 2;
                }
            }
            if (FAILED(device.bindTransport(&m_Transport))) m_Transport.reset();
            // A unit without a time-code reader does not open.
            result = device.bindTimecodeReader(&m_TimecodeReader);
            if (FAILED(result)) m_TimecodeReader.reset();
        }
        // A USB DV device has no external device, so its system comes from the probed rate: 25.0
        // or 50.0 gives 1, any other rate, or none read, gives 0.
        if (found.Bus == BUS_USB && probe.type == STREAM_DV) {
            const double rate = probe.frameRate.value_or(0.0);
            m_VideoSystem = (rate == 25.0 || rate == 50.0) ? 1 : 0;
        }
        // On a time-code failure the source and the members set above stay as they are while the
        // failure goes back to BuildVideoGraph.
        return result;
    }
    return E_FAIL;
}

// The ring buffer's constructor reports through hr; *sink is written only after the filter has
// joined the graph, so on failure it keeps its value and the new buffer is freed.
HRESULT CGraphControl::AddSink(std::shared_ptr<CRingBuffer>* sink, const char16_t* name) {
    HRESULT hr = S_OK;
    auto created = std::shared_ptr<CRingBuffer>(new (std::nothrow) CRingBuffer(&hr));
    if (!created) return E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    hr = m_Graph->addFilter(created->GetFilter(), name);
    if (FAILED(hr)) return hr;
    *sink = std::move(created);
    return S_OK;
}

HRESULT CGraphControl::AddVideoSink() { return AddSink(&m_VideoSink, VIDEO_SINK_NAME); }

HRESULT CGraphControl::ConnectVideoSink() {
    if (!m_VideoSink || !m_VideoOutPin) return E_FAIL;
    // Set before connecting: 1 selects the 192-byte transport packets the probe found.
    m_VideoSink->SetStrideMode(m_StrideMode ? 1 : 0);
    // The type the probe classified the pin by goes first, so the stream is what the probe said.
    return m_Graph->connect(m_VideoOutPin, m_VideoSink->GetInputPin(), &m_VideoType);
}

// Needs the graph of an earlier video open; walks audio devices in order and takes the first with
// PCM output that ChosenAudio accepts and that joins the graph.
HRESULT CGraphControl::OpenAudioSource(DeviceRecord* audio, const char16_t* namePart) {
    if (audio == nullptr) return E_POINTER;
    if (!m_Graph) return E_FAIL;
    std::vector<Moniker> devices;
    if (enumerateCategory(CLSID_AudioInputDeviceCategory, &devices) != S_OK) return E_FAIL;

    for (size_t index = 0; index < devices.size(); ++index) {
        Moniker& device = devices[index];
        std::shared_ptr<Filter> filter;
        if (FAILED(device.bindFilter(&filter))) {
            plat::log(plat::LogLevel::Info, kLog, "audio device %zu skipped: it cannot be bound", index);
            continue;
        }
        const AudioProbe probe = ProbeAudioFormat(*filter);
        // Like m_VideoFormatType, overwritten by each probe.
        m_AudioProbeResult = probe.result;
        if (probe.result == -1) {
            plat::log(plat::LogLevel::Info, kLog, "audio device %zu skipped: no PCM output", index);
            continue;
        }
        DeviceRecord found{};
        ReadDeviceProperties(device, &found, true);
        if (!ChosenAudio(found, *audio, namePart)) continue;
        if (FAILED(m_Graph->addFilter(filter, SOURCE_NAME))) {
            plat::log(plat::LogLevel::Warn, kLog, "audio device %s skipped: it cannot join the graph",
                      plat::toUtf8(textOf(found.DevicePath)).c_str());
            continue;
        }

        m_AudioSource = filter;
        m_AudioOutPin = probe.pin;
        m_AudioType = probe.mediaType;
        // Without a WAVEFORMATEX block the subtype is GUID_NULL and channels, bits and rate are
        // all 0.
        m_AudioFormatKnown = probe.format.has_value();
        const WaveFormat wave = probe.format.value_or(WaveFormat{0, 0, 0, 0});
        m_AudioSubtype = m_AudioFormatKnown ? probe.subtype : GUID_NULL;
        m_AudioChannels = wave.channels;
        m_AudioBitsPerSample = wave.bitsPerSample;
        m_AudioSamplesPerSec = wave.samplesPerSec;

        // The caller's record gets an empty path, the device's name and its format; the copy in
        // m_AudioDevice is what AudioBranchServes compares later.
        audio->DevicePath[0] = 0;
        std::memcpy(audio->FriendlyName, found.FriendlyName, sizeof audio->FriendlyName);
        audio->Channels = static_cast<int16_t>(wave.channels);
        audio->BitsPerSample = static_cast<int16_t>(wave.bitsPerSample);
        audio->SamplesPerSec = static_cast<int32_t>(wave.samplesPerSec);
        m_AudioDevice = *audio;
        return S_OK;
    }
    return E_FAIL;
}

// Matches the stored record, not the live device list, and writes back the same fields
// OpenAudioSource does.
bool CGraphControl::AudioBranchServes(DeviceRecord* audio, const char16_t* namePart) const {
    if (!m_AudioConnected || audio == nullptr || !ChosenAudio(m_AudioDevice, *audio, namePart)) return false;
    audio->DevicePath[0] = 0;
    std::memcpy(audio->FriendlyName, m_AudioDevice.FriendlyName, sizeof audio->FriendlyName);
    audio->Channels = m_AudioDevice.Channels;
    audio->BitsPerSample = m_AudioDevice.BitsPerSample;
    audio->SamplesPerSec = m_AudioDevice.SamplesPerSec;
    return true;
}

HRESULT CGraphControl::AddAudioSink() {
    if (!m_Graph) return E_FAIL;
    return AddSink(&m_AudioSink, AUDIO_SINK_NAME);
}

HRESULT CGraphControl::ConnectAudioSink() {
    if (!m_Graph || !m_AudioSink || !m_AudioOutPin) return E_FAIL;
    return m_Graph->connect(m_AudioOutPin, m_AudioSink->GetInputPin(), &m_AudioType);
}

void CGraphControl::GetAudioFormat(StreamFormatRecord* format) const {
    // Every field falls back to GUID_NULL or 0 unless the last audio open read a format block.
    format->AudioSubtype = m_AudioFormatKnown ? m_AudioSubtype : GUID_NULL;
    format->Channels = m_AudioFormatKnown ? m_AudioChannels : 0;
    format->SamplesPerSec = m_AudioFormatKnown ? static_cast<int32_t>(m_AudioSamplesPerSec) : 0;
    format->BitsPerSample = m_AudioFormatKnown ? m_AudioBitsPerSample : 0;
}

HRESULT CGraphControl::ListDevices(DeviceRecord** list, int* count, int audio) {
    if (list == nullptr || count == nullptr) return E_POINTER;
    *count = 0;
    // One enumeration: the array is sized by it and filled from it, so a device that arrives
    // meanwhile cannot overrun it.
    std::vector<Moniker> devices;
    // On an enumeration failure the old array and *list stay as they were and that HRESULT is
    // returned.
    const HRESULT hr = enumerateCategory(
        audio == 1 ? CLSID_AudioInputDeviceCategory : CLSID_VideoInputDeviceCategory, &devices);
    if (hr != S_OK) return hr;

    // *list must be null or an array from an earlier call, since it is freed with delete[].
    delete[] * list;
    *list = nullptr;
    // Sized for every enumerated device and zeroed; accepted devices are packed from the front, so
    // with 3 devices of which one cannot be bound the array holds 3 entries and count is 2.
    DeviceRecord* entries = new DeviceRecord[devices.size()]();
    *list = entries;
    int filled = 0;
    for (Moniker& device : devices) {
        std::shared_ptr<Filter> filter;
        if (FAILED(device.bindFilter(&filter))) continue;
        DeviceRecord& entry = entries[filled];
        if (audio == 1) {
            // Audio entries need a probe result of 0.
            if (ProbeAudioFormat(*filter).result != 0) continue;
            ReadDeviceProperties(device, &entry, true);
        } else {
            const int32_t type = ProbeVideoFormat(*filter).type;
            // Only a known type outside the mask drops a device; a type outside
            // STREAM_DV..STREAM_MJPEG, -1 included, is listed as it is. m_FormatMask is the mask
            // of the last OpenVideoSource.
            const bool known = type >= STREAM_DV && type <= STREAM_MJPEG;
            if (known && !FormatInMask(type, m_FormatMask)) continue;
            entry.FormatType = type;
            ReadDeviceProperties(device, &entry, false);
        }
        ++filled;
    }
    *count = filled;
    return S_OK;
}

// Only stored; RunWithRings hands the ring to the sink.
void CGraphControl::SetVideoRing(uint8_t* memory, uint32_t size) {
    m_VideoRing = memory;
    m_VideoRingSize = size;
}

void CGraphControl::SetAudioRing(uint8_t* memory, uint32_t size) {
    m_AudioRing = memory;
    m_AudioRingSize = size;
}

// The video sink is required and the audio one optional; rings are installed on each run before
// the graph starts.
HRESULT CGraphControl::RunWithRings() {
    if (!m_VideoSink || !m_Graph) return E_FAIL;
    m_VideoSink->InstallRing(m_VideoRing, m_VideoRingSize);
    if (m_AudioSink) m_AudioSink->InstallRing(m_AudioRing, m_AudioRingSize);
    return m_Graph->run();
}

HRESULT CGraphControl::StopFilterGraph() {
    if (!m_Graph) return E_FAIL;
    return FAILED(m_Graph->stop()) ? E_FAIL : S_OK;
}

bool CGraphControl::IsRunning() const { return m_Graph && m_Graph->state() == FilterState::Running; }

HRESULT CGraphControl::ReadTimecode(int* timecode) {
    if (!m_TimecodeReader) {
        if (timecode) *timecode = -1;  // TIMECODE_UNKNOWN as devices report it
        return S_OK;
    }
    TimecodeSample sample;
    sample.dwFlags = ED_DEVCAP_TIMECODE_READ;
    // With a reader, a failed read returns E_FAIL and leaves *timecode as it was; dwFrames is
    // passed on as the time code.
    if (FAILED(m_TimecodeReader->getTimecode(&sample))) return E_FAIL;
    if (timecode) *timecode = static_cast<int>(sample.dwFrames);
    return S_OK;
}

HRESULT CGraphControl::ReadDeviceType(int* mode) {
    if (!m_ExtDevice) return E_FAIL;
    int32_t type = 0;
    const HRESULT hr = m_ExtDevice->getCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr);
    // VCR gives 1, camera 0, any other type -1; on failure *mode is untouched and the HRESULT is
    // returned.
    if (SUCCEEDED(hr) && mode) *mode = type == ED_DEVTYPE_VCR ? 1 : type == ED_DEVTYPE_CAMERA ? 0 : -1;
    return hr;
}

HRESULT CGraphControl::ReadDeckMode(int* deck) {
    if (!m_Transport) return E_FAIL;
    int32_t mode = 0;
    const HRESULT hr = m_Transport->getMode(&mode);
    // Only S_OK goes on; any other result, success codes included, is returned unmapped.
    if (hr != S_OK) return hr;
    // A mode without a DeckCode leaves the caller's value as it was.
    if (const auto code = DeckCodeOfTransportMode(mode); code && deck) *deck = *code;
    return S_OK;
}

HRESULT CGraphControl::WriteDeckMode(int deck) {
    if (!m_Transport) return E_FAIL;
    const auto mode = TransportModeOfDeckCode(deck);
    // A deck code without a transport mode fails before the transport is touched.
    if (!mode) return E_FAIL;
    return m_Transport->putMode(*mode);
}

HRESULT CGraphControl::SendRawCommand(uint8_t* frame, int* length) {
    if (!m_Transport) return E_FAIL;
    // frame and length go to the transport unchanged; its HRESULT is the result.
    return m_Transport->getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, length, frame);
}

}  // namespace pivrex
