// The 27 exports of the capture library (libcapture.so). 1 means success and 0 failure unless
// said otherwise. All but CaptureGetDiskFreeSpaceMB hold the library's API lock.
#pragma once

#include <cstdint>

#include "Callbacks.h"
#include "DeviceRecord.h"
#include "WindowHandle.h"

#if defined(CAPTURE_BUILDING_LIBRARY)
// When the library itself is built, the exports get default visibility so they stay in the shared
// object's dynamic symbol table; C linkage keeps the names unmangled so callers can bind them by
// name.
#define CAPTURE_API extern "C" __attribute__((visibility("default")))
#else
#define CAPTURE_API extern "C"
#endif

CAPTURE_API int CaptureCreate(WindowHandle window, int streamMask, DeviceRecord* video, DeviceRecord* audio,
                              uint32_t statusMessage);
CAPTURE_API int CaptureInitialize();
// callback receives the captured preview bytes on the capture thread; timecodeMessage is the
// message number the program wants time-code posts sent with, such as WM_CAPTURE_TIMECODE.
CAPTURE_API int CaptureStart(PreviewCallBackFunc callback, WindowHandle window, uint32_t timecodeMessage);
CAPTURE_API int CaptureEnd();
CAPTURE_API int CaptureAllReset(int notify);
CAPTURE_API int CaptureDecoderReset();
CAPTURE_API int CaptureGetConnectType(StreamFormatRecord* format);
// event and header come from a WM_DEVICECHANGE message: a DBT_ code and the DeviceChangeRecord it
// carries.
CAPTURE_API int CaptureSetConnectType(int event, const DeviceChangeRecord* header, DeviceRecord* video,
                                      DeviceRecord* audio);
CAPTURE_API int CaptureChangeDevice(DeviceRecord* video, DeviceRecord* audio);
CAPTURE_API int CaptureSaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText,
                                 int wide);
CAPTURE_API int CaptureAutoSplitSaveStart(const char16_t* basePath, const char16_t* extension,
                                          int startNumber, int unused);
CAPTURE_API int CaptureManualSplit(const char16_t* name, const char16_t* second);
CAPTURE_API int CaptureSaveEnd();
// deckCode is a DeckCode transport command; CaptureDeckStatus writes the current deck state
// through its pointer.
CAPTURE_API int CaptureDeckControl(int deckCode);
CAPTURE_API int CaptureDeckStatus(int* deckCode);
CAPTURE_API int64_t CaptureGetDiskFreeSpace();
CAPTURE_API int CaptureSetDiskFreeSpace(uint32_t low, uint32_t high);
// The only export that takes no API lock, so it can run while another export holds that lock.
CAPTURE_API int64_t CaptureGetDiskFreeSpaceMB(const char16_t* directory);
CAPTURE_API int CaptureEnableDiscardMode(uint32_t seconds);
// channel is one of the TavrinChannel settings channels.
CAPTURE_API int CaptureTavrinStatus(int channel);
CAPTURE_API int CaptureTavrinControl(int channel, int value);
CAPTURE_API int CaptureGetDeviceFilterList(DeviceRecord** list, int audio);
CAPTURE_API int CaptureSetPreviewEnabled(int enabled);
CAPTURE_API int CaptureGetGraphBuilderEnabled();
CAPTURE_API int CaptureSetDeviceStatusEnabled(int enabled);
CAPTURE_API int CaptureSaveParameters();
CAPTURE_API int CaptureResetDeviceDriver();
