// The tables of function pointers through which the program reaches the capture and decoder
// libraries. A pointer is null while its export is not bound; every call goes through callBound,
// so an incomplete binding skips the call instead of jumping through null.
#pragma once

#include <utility>

#include "CaptureApi.h"
#include "DecoderApi.h"

namespace app {

// Each member takes its type from the global declaration of the same name with decltype, so a
// changed signature there changes the pointer type here, and assignSlot's cast follows it. The
// members are declared in the same order as the rows of the capture export list, and the table
// holds just these 27 pointers, which the size check in ExportTable.cpp and the byte copy in the
// tests rely on. Value-initialising with CaptureFunctions{} puts every member back to null.
struct CaptureFunctions {
    decltype(&::CaptureCreate) CaptureCreate = nullptr;
    decltype(&::CaptureInitialize) CaptureInitialize = nullptr;
    decltype(&::CaptureAllReset) CaptureAllReset = nullptr;
    decltype(&::CaptureDecoderReset) CaptureDecoderReset = nullptr;
    decltype(&::CaptureGetConnectType) CaptureGetConnectType = nullptr;
    decltype(&::CaptureSetConnectType) CaptureSetConnectType = nullptr;
    decltype(&::CaptureStart) CaptureStart = nullptr;
    decltype(&::CaptureEnd) CaptureEnd = nullptr;
    decltype(&::CaptureChangeDevice) CaptureChangeDevice = nullptr;
    decltype(&::CaptureSaveStart) CaptureSaveStart = nullptr;
    decltype(&::CaptureAutoSplitSaveStart) CaptureAutoSplitSaveStart = nullptr;
    decltype(&::CaptureManualSplit) CaptureManualSplit = nullptr;
    decltype(&::CaptureSaveEnd) CaptureSaveEnd = nullptr;
    decltype(&::CaptureDeckControl) CaptureDeckControl = nullptr;
    decltype(&::CaptureDeckStatus) CaptureDeckStatus = nullptr;
    decltype(&::CaptureGetDiskFreeSpace) CaptureGetDiskFreeSpace = nullptr;
    decltype(&::CaptureSetDiskFreeSpace) CaptureSetDiskFreeSpace = nullptr;
    decltype(&::CaptureGetDiskFreeSpaceMB) CaptureGetDiskFreeSpaceMB = nullptr;
    decltype(&::CaptureEnableDiscardMode) CaptureEnableDiscardMode = nullptr;
    decltype(&::CaptureTavrinStatus) CaptureTavrinStatus = nullptr;
    decltype(&::CaptureTavrinControl) CaptureTavrinControl = nullptr;
    decltype(&::CaptureGetDeviceFilterList) CaptureGetDeviceFilterList = nullptr;
    decltype(&::CaptureSetPreviewEnabled) CaptureSetPreviewEnabled = nullptr;
    decltype(&::CaptureGetGraphBuilderEnabled) CaptureGetGraphBuilderEnabled = nullptr;
    decltype(&::CaptureSetDeviceStatusEnabled) CaptureSetDeviceStatusEnabled = nullptr;
    decltype(&::CaptureSaveParameters) CaptureSaveParameters = nullptr;
    decltype(&::CaptureResetDeviceDriver) CaptureResetDeviceDriver = nullptr;
};

// The same pattern for the decoder library, 30 pointers in export-list order; the binding clears
// it with DecoderFunctions{} before a bind and after a successful unload.
struct DecoderFunctions {
    decltype(&::DecoderCreate) DecoderCreate = nullptr;
    decltype(&::DecoderDestroy) DecoderDestroy = nullptr;
    decltype(&::DecoderSetLevelMeterCallBackFunc) DecoderSetLevelMeterCallBackFunc = nullptr;
    decltype(&::DecoderSetImageBitsCallBackFunc) DecoderSetImageBitsCallBackFunc = nullptr;
    decltype(&::DecoderPlayFile) DecoderPlayFile = nullptr;
    decltype(&::DecoderSetStreamType) DecoderSetStreamType = nullptr;
    decltype(&::DecoderSetStream) DecoderSetStream = nullptr;
    decltype(&::DecoderPlayStream) DecoderPlayStream = nullptr;
    decltype(&::DecoderGetStreamingInit) DecoderGetStreamingInit = nullptr;
    decltype(&::DecoderStop) DecoderStop = nullptr;
    decltype(&::DecoderPause) DecoderPause = nullptr;
    decltype(&::DecoderReset) DecoderReset = nullptr;
    decltype(&::DecoderSetPreviewWnd) DecoderSetPreviewWnd = nullptr;
    decltype(&::DecoderSetChangeMessage) DecoderSetChangeMessage = nullptr;
    decltype(&::DecoderSetPreviewSize) DecoderSetPreviewSize = nullptr;
    decltype(&::DecoderSetPlaySpeed) DecoderSetPlaySpeed = nullptr;
    decltype(&::DecoderGetUserOffsetAudioDelay) DecoderGetUserOffsetAudioDelay = nullptr;
    decltype(&::DecoderSetUserOffsetAudioDelay) DecoderSetUserOffsetAudioDelay = nullptr;
    decltype(&::DecoderGetAudioDelay) DecoderGetAudioDelay = nullptr;
    decltype(&::DecoderIsCreated) DecoderIsCreated = nullptr;
    decltype(&::DecoderIsPlaying) DecoderIsPlaying = nullptr;
    decltype(&::DecoderSetPreviewEnabled) DecoderSetPreviewEnabled = nullptr;
    decltype(&::DecoderGetAudioMute) DecoderGetAudioMute = nullptr;
    decltype(&::DecoderSetAudioMute) DecoderSetAudioMute = nullptr;
    decltype(&::DecoderSetAudioVolume) DecoderSetAudioVolume = nullptr;
    decltype(&::DecoderScreenShot) DecoderScreenShot = nullptr;
    decltype(&::DecoderGetBlueBack) DecoderGetBlueBack = nullptr;
    decltype(&::DecoderSetBlueBack) DecoderSetBlueBack = nullptr;
    decltype(&::DecoderSetVSMode) DecoderSetVSMode = nullptr;
    // Last in the order: a library lacking only this export leaves just this pointer null.
    decltype(&::DecoderSetInvalidBreak) DecoderSetInvalidBreak = nullptr;
};

// Calls fn when it is bound; otherwise returns `unbound`, the value that means "nothing happened".
template <class Fn, class Result, class... Args>
Result callBound(Fn fn, Result unbound, Args&&... args) {
    // Fn is the table member's pointer type, so this null test is what keeps an unbound or cleared
    // slot from being called.
    if (!fn) return unbound;
    // Result is deduced from `unbound`, not from fn, so the call's return value is converted to
    // that type; with -1 for a function returning int both paths give an int, and the caller picks
    // the "nothing happened" value per call.
    return static_cast<Result>(fn(std::forward<Args>(args)...));
}

}  // namespace app
