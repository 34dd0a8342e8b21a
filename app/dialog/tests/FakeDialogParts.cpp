/*
 * Implements the fakes. The capture and decoder tables are filled with lambdas that capture
 * nothing; they reach the one live FakeLibraries through its static current pointer, log each call
 * with its arguments as text, keep the windows and callback they were given, and answer with the
 * result fields a test has set. load() binds both tables unless bindNothing() was called, and
 * unload() empties them. open() stands in for opening a device for CaptureCreate and
 * CaptureChangeDevice, using the devices list. The view fake logs message boxes and save-file
 * dialogs and keeps everything else in fields for tests to read.
 */
#include "FakeDialogParts.h"

#include "SharedTypes.h"
#include "Utf16.h"

namespace app::test {

// Null until a FakeLibraries is constructed; fake() dereferences it without a check.
FakeLibraries* FakeLibraries::current = nullptr;

namespace {

FakeLibraries& fake() { return *FakeLibraries::current; }
void logCall(std::string call) { fake().log.add(std::move(call)); }
std::string num(long long v) { return std::to_string(v); }

// The lambdas capture nothing, so every piece of state they read or set lives in the current
// FakeLibraries.
CaptureFunctions fakeCapture() {
    CaptureFunctions c;
    c.CaptureCreate = [](WindowHandle window, int mask, DeviceRecord* video, DeviceRecord* audio,
                         uint32_t msg) {
        fake().createWindow = window;
        // For example, mask 3, no audio record and message 32769 give "CaptureCreate 3 noaudio
        // 32769", the first entry of the tests' start sequence.
        logCall("CaptureCreate " + num(mask) + " " + (audio ? "audio" : "noaudio") + " " + num(msg));
        // Succeeds only when open() finds a matching listed device, and open() fills the record
        // from that device.
        return fake().open(video) ? 1 : 0;
    };
    c.CaptureInitialize = [] {
        logCall("CaptureInitialize");
        return 1;
    };
    c.CaptureStart = [](PreviewCallBackFunc callback, WindowHandle window, uint32_t msg) {
        fake().startCallback = callback;
        fake().startWindow = window;
        logCall("CaptureStart " + num(msg));
        return 1;
    };
    c.CaptureSetDiskFreeSpace = [](uint32_t low, uint32_t high) {
        logCall("CaptureSetDiskFreeSpace " + num(low) + " " + num(high));
        return 1;
    };
    c.CaptureChangeDevice = [](DeviceRecord* video, DeviceRecord*) {
        logCall("CaptureChangeDevice " + plat::toUtf8(plat::fixedText(video->DevicePath, DEVICE_NAME_CHARS)));
        // The new list goes in before open(), so the chosen path is looked up in the new order.
        // afterChange is never cleared, so every later successful change applies it again.
        if (fake().changeDeviceResult && !fake().afterChange.empty()) fake().devices = fake().afterChange;
        // A refused change leaves opened as it was; open() is not called.
        return fake().changeDeviceResult && fake().open(video) ? 1 : 0;
    };
    c.CaptureGetConnectType = [](StreamFormatRecord*) {
        logCall("CaptureGetConnectType");
        // Answers STREAM_DV while a device is open and STREAM_NONE after CaptureEnd or a failed
        // open.
        return fake().opened ? int(STREAM_DV) : int(STREAM_NONE);
    };
    c.CaptureGetDeviceFilterList = [](DeviceRecord** list, int audio) {
        logCall("CaptureGetDeviceFilterList " + num(audio));
        // Frees the array the caller passed in, so *list must be null or an array returned by an
        // earlier call. An empty devices list leaves it null and returns 0.
        delete[] * list;
        *list = nullptr;
        const auto& devices = fake().devices;
        if (devices.empty()) return 0;
        *list = new DeviceRecord[devices.size()];
        std::copy(devices.begin(), devices.end(), *list);
        return static_cast<int>(devices.size());
    };
    c.CaptureEnableDiscardMode = [](uint32_t seconds) {
        logCall("CaptureEnableDiscardMode " + num(seconds));
        return 1;
    };
    c.CaptureAllReset = [](int notify) {
        logCall("CaptureAllReset " + num(notify));
        return 1;
    };
    c.CaptureSaveStart = [](const char16_t* path, const char16_t* extension, const char16_t* userText,
                            int wide) {
        // The ext and text markers appear only when those arguments are non-null, and the last
        // number is the wide flag.
        logCall("CaptureSaveStart " + plat::toUtf8(path) + (extension ? " ext" : "") +
                (userText ? " text" : "") + " " + num(wide));
        return fake().saveStartResult;
    };
    c.CaptureSaveEnd = [] {
        logCall("CaptureSaveEnd");
        return fake().saveEndResult;
    };
    c.CaptureDecoderReset = [] {
        logCall("CaptureDecoderReset");
        return 1;
    };
    c.CaptureEnd = [] {
        logCall("CaptureEnd");
        fake().opened = false;
        return 1;
    };
    return c;
}

DecoderFunctions fakeDecoder() {
    DecoderFunctions d;
    d.DecoderCreate = [](WindowHandle notify, WindowHandle preview, uint32_t msg, const GUID* sound,
                         int separate, int render) {
        fake().decoderNotify = notify;
        fake().decoderPreview = preview;
        logCall("DecoderCreate " + num(msg) + " " + (sound ? "sound" : "nosound") + " " + num(separate) +
                " " + num(render));
        return 1;
    };
    d.DecoderSetLevelMeterCallBackFunc = [](LevelMeterCallBackFunc) {
        logCall("DecoderSetLevelMeterCallBackFunc");
        return 1;
    };
    d.DecoderDestroy = [] {
        logCall("DecoderDestroy");
        return 1;
    };
    d.DecoderStop = [] {
        logCall("DecoderStop");
        return 1;
    };
    d.DecoderSetBlueBack = [](int on) {
        logCall("DecoderSetBlueBack " + num(on));
        return 1;
    };
    d.DecoderSetPreviewSize = [](int left, int top, int right, int bottom) {
        logCall("DecoderSetPreviewSize " + num(left) + " " + num(top) + " " + num(right) + " " + num(bottom));
        return 1;
    };
    // These two only read fields and log nothing, so they never appear in the expected call lists.
    d.DecoderIsCreated = [] { return fake().decoderCreated; };
    d.DecoderIsPlaying = [] { return fake().decoderPlaying; };
    d.DecoderReset = [](int stopFirst) {
        logCall("DecoderReset " + num(stopFirst));
        // Clearing decoderPlaying lets a DecoderPlayStream that follows succeed, as the pre-roll
        // case {1, 1, 1, 1} in the preview test expects.
        fake().decoderPlaying = 0;
        return 1;
    };
    d.DecoderSetVSMode = [](int mode) {
        logCall("DecoderSetVSMode " + num(mode));
        return 1;
    };
    d.DecoderSetInvalidBreak = [](int on) {
        logCall("DecoderSetInvalidBreak " + num(on));
        return 1;
    };
    d.DecoderSetStreamType = [](int kind, const StreamFormatRecord*) {
        logCall("DecoderSetStreamType " + num(kind));
        return 1;
    };
    d.DecoderSetAudioMute = [](int mute, int delay) {
        logCall("DecoderSetAudioMute " + num(mute) + " " + num(delay));
        return 0;
    };
    // Called on the capture thread in the real program; the tests call the callback directly.
    d.DecoderSetStream = [](const uint8_t*, int length, const uint8_t*, int) {
        logCall("DecoderSetStream " + num(length));
        return fake().setStreamResult;
    };
    d.DecoderPlayStream = [] {
        logCall("DecoderPlayStream");
        // As the decoder: a start while it plays is refused.
        return fake().decoderPlaying == 1 ? 0 : fake().playStreamResult;
    };
    d.DecoderScreenShot = [](const char16_t* path) {
        logCall("DecoderScreenShot " + plat::toUtf8(path));
        return fake().screenShotResult;
    };
    return d;
}

}  // namespace

// rfind at position 0 works as a starts-with test: "DecoderCreate" matches "DecoderCreate 32771
// nosound 0 1". An empty prefix returns every call.
std::vector<std::string> CallLog::only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
}

// Registers this instance for the table functions; the destructor clears the pointer even if
// another instance registered later.
FakeLibraries::FakeLibraries(CallLog& callLog) : log(callLog) { current = this; }
FakeLibraries::~FakeLibraries() { current = nullptr; }

void FakeLibraries::load() {
    log.add("load");
    // "load" is logged even when nothing is bound, so the unbound-libraries test still sees it.
    if (m_BindNothing) return;
    m_Capture = fakeCapture();
    m_Decoder = fakeDecoder();
}

void FakeLibraries::unload() {
    log.add("unload");
    // Value-initialized tables, the same state as after a load with nothing bound.
    m_Capture = CaptureFunctions{};
    m_Decoder = DecoderFunctions{};
}

// A record with an empty path takes the first listed device. Otherwise the path must match
// exactly, with case counted. On a match the device's path, name and bus are copied into the
// record. For example, kUsbPath against {deck, cam} skips the deck and fills from the camera; an
// empty list or no match sets opened to false.
bool FakeLibraries::open(DeviceRecord* record) {
    const std::u16string_view path = plat::fixedText(record->DevicePath, DEVICE_NAME_CHARS);
    for (const DeviceRecord& device : devices) {
        if (!path.empty() && plat::fixedText(device.DevicePath, DEVICE_NAME_CHARS) != path) continue;
        plat::copyBounded(record->DevicePath, DEVICE_NAME_CHARS,
                          plat::fixedText(device.DevicePath, DEVICE_NAME_CHARS));
        plat::copyBounded(record->FriendlyName, DEVICE_NAME_CHARS,
                          plat::fixedText(device.FriendlyName, DEVICE_NAME_CHARS));
        record->Bus = device.Bus;
        opened = true;
        return true;
    }
    opened = false;
    return false;
}

DeviceRecord makeDevice(const std::u16string& name, const std::u16string& path, int bus) {
    // Zero-initialized so the unused characters of both name arrays are zero.
    DeviceRecord device{};
    plat::copyBounded(device.FriendlyName, DEVICE_NAME_CHARS, name);
    plat::copyBounded(device.DevicePath, DEVICE_NAME_CHARS, path);
    device.Bus = bus;
    return device;
}

void FakeView::clearDevices() {
    devices.clear();
    // -1 stands for no selection, the value selectedDevice() then reports.
    selected = -1;
}

bool FakeView::isLatched(LatchButton button) const {
    auto it = latched.find(button);
    // A button that was never set counts as not latched.
    return it != latched.end() && it->second;
}

BoxAnswer FakeView::messageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                               BoxButtons buttons) {
    m_Log.add("messageBox " + plat::toUtf8(text));
    boxes.push_back({text, caption, icon, buttons});
    // Runs before the answer is returned, so messages dispatched here are handled while the dialog
    // is still inside its box.
    if (whileBoxOpen) whileBoxOpen();
    // Only Yes/No boxes return the configured answer; every other box returns Ok.
    return buttons == BoxButtons::YesNo ? answer : BoxAnswer::Ok;
}

std::optional<std::u16string> FakeView::chooseSaveFile(const std::u16string& filter,
                                                       const std::u16string& defaultExtension,
                                                       const std::u16string& initialPath) {
    m_Log.add("chooseSaveFile " + plat::toUtf8(initialPath));
    fileDialogs.push_back({filter, defaultExtension, initialPath});
    // An empty optional stands for a cancelled dialog.
    return chosenFile;
}

// True only when Record, Stop and Screenshot were all explicitly enabled; a control never set
// counts as disabled.
bool FakeView::recordButtonsEnabled() const {
    bool all = true;
    for (Control c : {Control::Record, Control::Stop, Control::Screenshot}) {
        auto it = enabled.find(c);
        all = all && it != enabled.end() && it->second;
    }
    return all;
}

}  // namespace app::test
