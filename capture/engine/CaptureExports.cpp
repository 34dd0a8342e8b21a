// The 27 exports of the capture library: one engine for the library's lifetime, and one API lock
// (recursive) that every export but CaptureGetDiskFreeSpaceMB holds for its whole body. The
// engine's own threads never take it.
#include <mutex>

#include "CaptureApi.h"
#include "CaptureEngine.h"
#include "File.h"
#include "IPivrex.h"
#include "Utf16.h"

namespace {

// Recursive, so a thread that already holds it (an export reached again from within an engine call
// on the same thread) takes it again instead of blocking on itself.
std::recursive_mutex g_ApiLock;

// A function-local static is built on its first call, once, even if threads race to it, and is
// destroyed at program exit; every export reaches the engine only through this.
capture::CCaptureEngine& engine() {
    // The lambda runs once to fill the environment, so the engine gets its device factory and
    // free-space query from here and calls neither itself.
    static capture::CCaptureEngine instance([] {
        capture::EngineEnvironment env;
        // Each call makes a new device object through the library's factory and returns the
        // factory's result; the object comes back through out.
        env.createDevice = [](IPIVREX** out) { return ICreateInstanceIPivrex(out); };
        // The same folder query that CaptureGetDiskFreeSpaceMB uses directly, handed to the engine
        // for its own checks.
        env.freeBytes = plat::freeBytesOfFolder;
        return env;
    }());
    return instance;
}

// Constructed when the library is loaded, like the library's one application object.
[[maybe_unused]] const bool g_EngineConstructed = (engine(), true);

// Holds g_ApiLock for the whole of fn and returns whatever fn returns, so each export's return
// type is the return type of its engine method.
template <class Fn>
auto locked(Fn&& fn) {
    std::lock_guard lock(g_ApiLock);
    return fn(engine());
}

}  // namespace

using capture::CCaptureEngine;

CAPTURE_API int CaptureCreate(WindowHandle window, int streamMask, DeviceRecord* video, DeviceRecord* audio,
                              uint32_t statusMessage) {
    return locked(
        [&](CCaptureEngine& e) { return e.Create(window, streamMask, video, audio, statusMessage); });
}

CAPTURE_API int CaptureInitialize() {
    return locked([](CCaptureEngine& e) { return e.Initialize(); });
}

// The window handle is unnamed and never reaches the engine; only the callback and the timecode
// message are passed to Start.
CAPTURE_API int CaptureStart(PreviewCallBackFunc callback, WindowHandle, uint32_t timecodeMessage) {
    return locked([&](CCaptureEngine& e) { return e.Start(callback, timecodeMessage); });
}

CAPTURE_API int CaptureEnd() {
    return locked([](CCaptureEngine& e) { return e.End(); });
}

CAPTURE_API int CaptureAllReset(int notify) {
    return locked([&](CCaptureEngine& e) {
        // ResetStreamState's outcome is not reported: this export returns 1 whatever happened.
        e.ResetStreamState(notify);
        return 1;
    });
}

CAPTURE_API int CaptureDecoderReset() {
    return locked([](CCaptureEngine& e) { return e.DecoderReset(); });
}

CAPTURE_API int CaptureGetConnectType(StreamFormatRecord* format) {
    return locked([&](CCaptureEngine& e) { return e.GetConnectType(format); });
}

CAPTURE_API int CaptureSetConnectType(int event, const DeviceChangeRecord* header, DeviceRecord* video,
                                      DeviceRecord* audio) {
    return locked([&](CCaptureEngine& e) { return e.SetConnectType(event, header, video, audio); });
}

CAPTURE_API int CaptureChangeDevice(DeviceRecord* video, DeviceRecord* audio) {
    return locked([&](CCaptureEngine& e) { return e.ChangeDevice(video, audio); });
}

CAPTURE_API int CaptureSaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText,
                                 int wide) {
    return locked([&](CCaptureEngine& e) { return e.SaveStart(path, extension, userText, wide); });
}

// The fourth argument is unnamed and ignored.
CAPTURE_API int CaptureAutoSplitSaveStart(const char16_t* basePath, const char16_t* extension,
                                          int startNumber, int) {
    return locked([&](CCaptureEngine& e) { return e.AutoSplitSaveStart(basePath, extension, startNumber); });
}

CAPTURE_API int CaptureManualSplit(const char16_t* name, const char16_t* second) {
    return locked([&](CCaptureEngine& e) { return e.ManualSplit(name, second); });
}

CAPTURE_API int CaptureSaveEnd() {
    return locked([](CCaptureEngine& e) { return e.SaveEnd(); });
}

CAPTURE_API int CaptureDeckControl(int deckCode) {
    return locked([&](CCaptureEngine& e) { return e.DeckControl(deckCode); });
}

CAPTURE_API int CaptureDeckStatus(int* deckCode) {
    return locked([&](CCaptureEngine& e) { return e.DeckStatus(deckCode); });
}

// Reports the engine's free-space limit, not space measured on a disk; CaptureGetDiskFreeSpaceMB
// is the one that measures.
CAPTURE_API int64_t CaptureGetDiskFreeSpace() {
    return locked([](CCaptureEngine& e) { return e.GetFreeSpaceLimit(); });
}

// The two 32-bit halves go to the engine unjoined; the engine puts them together.
CAPTURE_API int CaptureSetDiskFreeSpace(uint32_t low, uint32_t high) {
    return locked([&](CCaptureEngine& e) { return e.SetFreeSpaceLimit(low, high); });
}

// Takes no lock and touches no engine state, so the program may ask while another export runs.
CAPTURE_API int64_t CaptureGetDiskFreeSpaceMB(const char16_t* directory) {
    // A null directory and a failed query both give 0, the same as a disk with less than 1 MB
    // free.
    if (!directory) return 0;
    // The UTF-16 path is converted to UTF-8 before the folder is queried.
    const std::optional<uint64_t> bytes = plat::freeBytesOfFolder(plat::toUtf8(directory));
    // Shifting by 20 divides by 1,048,576 and drops the remainder: 5,368,709,120 bytes give 5120,
    // and 1,572,864 bytes give 1.
    return bytes ? static_cast<int64_t>(*bytes >> 20) : 0;
}

CAPTURE_API int CaptureEnableDiscardMode(uint32_t seconds) {
    return locked([&](CCaptureEngine& e) { return e.EnableDiscardMode(seconds); });
}

CAPTURE_API int CaptureTavrinStatus(int channel) {
    return locked([&](CCaptureEngine& e) { return e.TavrinStatus(channel); });
}

CAPTURE_API int CaptureTavrinControl(int channel, int value) {
    return locked([&](CCaptureEngine& e) { return e.TavrinControl(channel, value); });
}

CAPTURE_API int CaptureGetDeviceFilterList(DeviceRecord** list, int audio) {
    // list is an out parameter the engine fills; this export only passes it and audio through
    // under the lock.
    return locked([&](CCaptureEngine& e) { return e.GetDeviceFilterList(list, audio); });
}

CAPTURE_API int CaptureSetPreviewEnabled(int enabled) {
    return locked([&](CCaptureEngine& e) { return e.SetPreviewEnabled(enabled); });
}

CAPTURE_API int CaptureGetGraphBuilderEnabled() {
    return locked([](CCaptureEngine& e) { return e.GetGraphBuilderEnabled(); });
}

CAPTURE_API int CaptureSetDeviceStatusEnabled(int enabled) {
    return locked([&](CCaptureEngine& e) { return e.SetDeviceStatusEnabled(enabled); });
}

CAPTURE_API int CaptureSaveParameters() {
    return locked([](CCaptureEngine& e) { return e.SaveParameters(); });
}

CAPTURE_API int CaptureResetDeviceDriver() {
    return locked([](CCaptureEngine& e) { return e.ResetDeviceDriver(); });
}
