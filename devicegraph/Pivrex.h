// The device object: a thin COM-style shell over one capture graph. It keeps the caller's
// settings (notification window, stream mask, rings), owns the CGraphControl of the open video
// device and forwards each request to it.
//
// It has no thread and no lock: operations that replace or destroy the graph (OpenVideoDevice,
// CloseDevice, OnDeviceChangeNotify, the last Release) must not overlap any other call. The
// sinks' counters are atomics and may be read from any thread while the graph runs.
//
// Two results are kept as callers know them, who pre-set their outputs: GetTimecode without a
// graph returns S_OK and writes nothing, and GetDeckMode returns S_OK without writing for a
// transport mode that has no DeckCode.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "GraphControl.h"
#include "IPivrex.h"

namespace pivrex {

class CPivrex final : public IPIVREX {
public:
    CPivrex() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    void SetNotifyWindow(WindowHandle window) override;
    HRESULT RegisterDeviceNotify() override;
    void UnregisterDeviceNotify() override;
    HRESULT OnDeviceChangeNotify(uint32_t event, const DeviceChangeRecord* header, int* action,
                                 DeviceRecord* video, void* unused) override;
    int GetDeviceList(DeviceRecord** list, int audio) override;
    HRESULT SetFormatMask(int mask) override;
    HRESULT OpenVideoDevice(DeviceRecord* record) override;
    HRESULT OpenAudioDevice(DeviceRecord* audio, const char16_t* namePart) override;
    void CloseDevice() override;
    int IsVideoOpen() override;
    int IsAudioOpen() override;
    int HasGraph() override;
    HRESULT GetVideoFormatType(int* type) override;
    HRESULT GetDeviceType(int* mode) override;
    HRESULT GetAudioProbeResult(int* result) override;
    HRESULT GetAudioFormat(StreamFormatRecord* format) override;
    HRESULT GetVideoSystem(int* system) override;
    HRESULT RunGraph() override;
    void StopGraph() override;
    void SetReserved(int value) override;
    void SetVideoRing(void* memory, int size) override;
    int64_t GetVideoTotalBytes() override;
    int GetVideoWritePos() override;
    int GetVideoWrapCount() override;
    void SetAudioRing(void* memory, int size) override;
    int64_t GetAudioTotalBytes() override;
    int GetAudioWritePos() override;
    int GetAudioWrapCount() override;
    int IsAudioConnected() override;
    HRESULT GetTimecode(int* timecode) override;
    HRESULT GetDeviceTypeAlt(int* mode) override;
    HRESULT GetDeckMode(int* deck) override;
    HRESULT SetDeckMode(int deck) override;
    HRESULT SendRawCommand(uint8_t* frame, int* length) override;
    int HasDeckControl() override;

private:
    ~CPivrex() override;
    // The device a notification names is the open video device (paths compare without case).
    bool NamesOpenDevice(const DeviceChangeRecord& header) const;
    int64_t TotalBytes(CRingBuffer* (CGraphControl::*sink)() const);
    int SinkCounter(CRingBuffer* (CGraphControl::*sink)() const, uint32_t (CRingBuffer::*counter)() const);

    std::atomic<int32_t> m_RefCount{1};
    std::unique_ptr<CGraphControl> m_Graph;
    WindowHandle m_Window = nullptr;
    int32_t m_VideoOpen = 0;
    int32_t m_AudioOpen = 0;
    uint64_t m_Notification = 0;  // registration handle, 0 for none
    int32_t m_FormatMask = 0;
    int32_t m_Reserved = 0;
    uint8_t* m_VideoRing = nullptr;
    uint32_t m_VideoRingSize = 0;
    uint8_t* m_AudioRing = nullptr;
    uint32_t m_AudioRingSize = 0;
};

}  // namespace pivrex
