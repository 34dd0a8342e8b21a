// The capture graph of one video device (and optionally one audio device), each ending in a
// ring-memory sink; the device list; and the AV/C interfaces of the video device: transport
// with DeckCode mapping, external device, time-code reader. Owned by the device object, one per
// opened video device; all calls come on the device object's caller's thread, while the
// sources' streaming threads feed the sinks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DeviceRecord.h"
#include "ExternalDevice.h"
#include "FilterGraph.h"
#include "FormatProbe.h"
#include "Moniker.h"
#include "RingBuffer.h"

namespace pivrex {

class CGraphControl {
public:
    CGraphControl() = default;
    virtual ~CGraphControl();
    CGraphControl(const CGraphControl&) = delete;
    CGraphControl& operator=(const CGraphControl&) = delete;

    HRESULT BuildVideoGraph(DeviceRecord* record, int mask);
    HRESULT OpenAudioSource(DeviceRecord* audio, const char16_t* namePart);
    HRESULT AddAudioSink();
    HRESULT ConnectAudioSink();
    // Lists the audio (audio 1) or video capture devices into a new array in *list (the old one
    // is freed). Leaves the open graph as it is.
    HRESULT ListDevices(DeviceRecord** list, int* count, int audio);
    HRESULT RunWithRings();
    // S_OK, or E_FAIL without a filter graph or when stopping failed.
    HRESULT StopFilterGraph();
    HRESULT ReadTimecode(int* timecode);
    HRESULT ReadDeviceType(int* mode);
    HRESULT ReadDeckMode(int* deck);
    HRESULT WriteDeckMode(int deck);
    // The raw AV/C pass-through of the video device's transport.
    HRESULT SendRawCommand(uint8_t* frame, int* length);

    // Rings handed over by the device object before each run.
    void SetVideoRing(uint8_t* memory, uint32_t size);
    void SetAudioRing(uint8_t* memory, uint32_t size);

    bool HasFilterGraph() const { return m_Graph != nullptr; }
    bool IsRunning() const;
    bool GraphComplete() const { return m_GraphComplete; }
    bool AudioConnected() const { return m_AudioConnected; }
    void SetAudioConnected() { m_AudioConnected = true; }
    // True when the connected audio branch is the device that OpenAudioSource would choose now;
    // then its values are written back as an open would.
    bool AudioBranchServes(DeviceRecord* audio, const char16_t* namePart) const;
    bool HasTransport() const { return m_Transport != nullptr; }
    int32_t VideoFormatType() const { return m_VideoFormatType; }
    int32_t AudioProbeResult() const { return m_AudioProbeResult; }
    int32_t VideoSystem() const { return m_VideoSystem; }
    // The opened video device's path (its hot-plug notifications carry it).
    const std::u16string& OpenDevicePath() const { return m_OpenDevicePath; }
    CRingBuffer* VideoSink() const { return m_VideoSink.get(); }
    CRingBuffer* AudioSink() const { return m_AudioSink.get(); }
    // Writes the audio format of the last audio open (GUID_NULL and zeros when none is known).
    void GetAudioFormat(StreamFormatRecord* format) const;

private:
    HRESULT OpenVideoSource(DeviceRecord* record, int mask);
    HRESULT AddVideoSink();
    HRESULT ConnectVideoSink();
    HRESULT AddSink(std::shared_ptr<CRingBuffer>* sink, const char16_t* name);
    void ReadDeviceProperties(const plat::devices::Moniker& device, DeviceRecord* entry, bool audio) const;
    void Teardown();

    std::unique_ptr<plat::devices::FilterGraph> m_Graph;
    std::shared_ptr<plat::devices::Transport> m_Transport;
    std::shared_ptr<plat::devices::TimecodeReader> m_TimecodeReader;
    std::shared_ptr<plat::devices::ExternalDevice> m_ExtDevice;

    std::shared_ptr<plat::devices::Filter> m_VideoSource;
    plat::devices::Pin* m_VideoOutPin = nullptr;  // a pin of m_VideoSource
    plat::devices::MediaType m_VideoType;         // the type the probe recognised on it
    std::shared_ptr<CRingBuffer> m_VideoSink;
    std::shared_ptr<plat::devices::Filter> m_AudioSource;
    plat::devices::Pin* m_AudioOutPin = nullptr;
    plat::devices::MediaType m_AudioType;
    std::shared_ptr<CRingBuffer> m_AudioSink;
    DeviceRecord m_AudioDevice{};  // the opened audio device as written back to the caller

    int32_t m_VideoFormatType = -1;
    int32_t m_AudioProbeResult = -1;
    int32_t m_FormatMask = 0;
    int32_t m_VideoSystem = 2;
    uint8_t* m_VideoRing = nullptr;
    uint32_t m_VideoRingSize = 0;
    uint8_t* m_AudioRing = nullptr;
    uint32_t m_AudioRingSize = 0;
    bool m_StrideMode = false;
    bool m_AudioConnected = false;
    bool m_GraphComplete = false;
    bool m_AudioFormatKnown = false;
    GUID m_AudioSubtype = GUID_NULL;
    uint16_t m_AudioChannels = 0;
    uint16_t m_AudioBitsPerSample = 0;
    uint32_t m_AudioSamplesPerSec = 0;
    std::u16string m_OpenDevicePath;
};

}  // namespace pivrex
