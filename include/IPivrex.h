// The device object of the device-graph library (libPivrex.so) and its one creation function.
//
// Contract notes for callers:
// - Operations with an HRESULT return S_OK on success and E_FAIL when no capture graph exists.
// - GetTimecode and GetDeckMode can return S_OK without writing their output (no time-code reader,
//   an unmapped transport mode). Callers pre-set the output: the time code to TIMECODE_UNKNOWN, the
//   deck state to the last state they knew.
// - The object has no lock: operations that replace or destroy the graph (OpenVideoDevice,
//   CloseDevice, OnDeviceChangeNotify, the last Release) must not overlap any other call.
#pragma once

#include <cstdint>

#include "AvcFrame.h"
#include "DeviceRecord.h"
#include "Guid.h"
#include "HResult.h"
#include "WindowHandle.h"

// {0E0F9CC6-1F35-42AD-8518-224F39E07064}
constexpr GUID IID_IPIVREX = {0x0E0F9CC6, 0x1F35, 0x42AD, {0x85, 0x18, 0x22, 0x4F, 0x39, 0xE0, 0x70, 0x64}};
// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Largest AV/C frame SendRawCommand carries, in both directions.
constexpr int AVC_FRAME_CAPACITY = static_cast<int>(fmt::AVC_FRAME_CAPACITY);

// Declared in slot order.
class IPIVREX {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual void SetNotifyWindow(WindowHandle window) = 0;
    virtual HRESULT RegisterDeviceNotify() = 0;
    virtual void UnregisterDeviceNotify() = 0;
    // *action: 1 a capture device arrived and the video device was opened again, 2 removed and
    // closed, 0 nothing.
    virtual HRESULT OnDeviceChangeNotify(uint32_t event, const DeviceChangeRecord* header, int* action,
                                         DeviceRecord* video, void* unused) = 0;
    // Frees the array *list still holds (allocated by an earlier call, delete[]) and stores a new
    // one; the caller frees the last array with delete[]. Returns the count.
    virtual int GetDeviceList(DeviceRecord** list, int audio) = 0;
    virtual HRESULT SetFormatMask(int mask) = 0;
    virtual HRESULT OpenVideoDevice(DeviceRecord* record) = 0;
    virtual HRESULT OpenAudioDevice(DeviceRecord* audio, const char16_t* namePart) = 0;
    virtual void CloseDevice() = 0;
    virtual int IsVideoOpen() = 0;
    virtual int IsAudioOpen() = 0;
    virtual int HasGraph() = 0;
    virtual HRESULT GetVideoFormatType(int* type) = 0;
    virtual HRESULT GetDeviceType(int* mode) = 0;
    virtual HRESULT GetAudioProbeResult(int* result) = 0;
    virtual HRESULT GetAudioFormat(StreamFormatRecord* format) = 0;
    virtual HRESULT GetVideoSystem(int* system) = 0;
    virtual HRESULT RunGraph() = 0;
    virtual void StopGraph() = 0;
    virtual void SetReserved(int value) = 0;
    virtual void SetVideoRing(void* memory, int size) = 0;
    virtual int64_t GetVideoTotalBytes() = 0;
    virtual int GetVideoWritePos() = 0;
    virtual int GetVideoWrapCount() = 0;
    virtual void SetAudioRing(void* memory, int size) = 0;
    virtual int64_t GetAudioTotalBytes() = 0;
    virtual int GetAudioWritePos() = 0;
    virtual int GetAudioWrapCount() = 0;
    virtual int IsAudioConnected() = 0;
    virtual HRESULT GetTimecode(int* timecode) = 0;
    virtual HRESULT GetDeviceTypeAlt(int* mode) = 0;
    virtual HRESULT GetDeckMode(int* deck) = 0;
    virtual HRESULT SetDeckMode(int deck) = 0;
    // frame holds AVC_FRAME_CAPACITY bytes; the response replaces the command.
    virtual HRESULT SendRawCommand(uint8_t* frame, int* length) = 0;
    virtual int HasDeckControl() = 0;

protected:
    virtual ~IPIVREX() = default;
};

extern "C" HRESULT ICreateInstanceIPivrex(IPIVREX** out);
