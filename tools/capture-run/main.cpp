// capture-run: drives the capture library headless, as the program would, and prints every
// message the library sends to its window, one per line, in the order received.
//
//   status <code> <value>     WM_CAPTURE_STATUS (value as signed decimal)
//   timecode <8 hex digits>   WM_CAPTURE_TIMECODE
//   text <code> <text>        WM_COPYDATA
//   device <event> <path>     WM_DEVICECHANGE (arrival 32768, removal 32772)
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CaptureLibrary.h"
#include "CaptureNotify.h"
#include "File.h"
#include "MessagePort.h"
#include "SharedTypes.h"
#include "Utf16.h"

namespace {

struct Options {
    std::string sim;
    std::string devicePath;
    int mask = STREAMMASK_MPEG2TS | STREAMMASK_DV;
    std::string record;
    std::string autoSplit;
    std::string extension;
    std::optional<double> manualSplitAt;
    double seconds = 5;
    std::optional<uint64_t> freeSpaceLimit;
};

void usage() {
    std::fprintf(stderr,
                 "usage: capture-run [--sim FILE] [--device-path PATH] [--mask N] [--record PATH |\n"
                 "                   --auto-split BASE] [--extension EXT] [--manual-split-at SECONDS]\n"
                 "                   [--seconds N] [--free-space-limit BYTES]\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "capture-run: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            usage();
            std::exit(0);
        } else if (arg == "--sim") {
            if (!(v = value("--sim"))) return false;
            o.sim = v;
        } else if (arg == "--device-path") {
            if (!(v = value("--device-path"))) return false;
            o.devicePath = v;
        } else if (arg == "--mask") {
            if (!(v = value("--mask"))) return false;
            o.mask = std::atoi(v);
        } else if (arg == "--record") {
            if (!(v = value("--record"))) return false;
            o.record = v;
        } else if (arg == "--auto-split") {
            if (!(v = value("--auto-split"))) return false;
            o.autoSplit = v;
        } else if (arg == "--extension") {
            if (!(v = value("--extension"))) return false;
            o.extension = v;
        } else if (arg == "--manual-split-at") {
            if (!(v = value("--manual-split-at"))) return false;
            o.manualSplitAt = std::atof(v);
        } else if (arg == "--seconds") {
            if (!(v = value("--seconds"))) return false;
            o.seconds = std::atof(v);
        } else if (arg == "--free-space-limit") {
            if (!(v = value("--free-space-limit"))) return false;
            o.freeSpaceLimit = std::strtoull(v, nullptr, 10);
        } else {
            std::fprintf(stderr, "capture-run: unknown option %s\n", arg.c_str());
            usage();
            return false;
        }
    }
    if (!o.record.empty() && !o.autoSplit.empty()) {
        std::fprintf(stderr, "capture-run: --record and --auto-split exclude each other\n");
        return false;
    }
    return true;
}

bool samePath(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::atomic<int64_t> g_PreviewBytes{0};

int acceptPreview(const uint8_t*, int videoLength, const uint8_t*, int audioLength, int) {
    g_PreviewBytes += videoLength + audioLength;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!opt.sim.empty()) setenv("PIVREX_SIM", opt.sim.c_str(), 1);

    capturerun::CaptureLibrary lib;
    std::string error;
    if (!lib.load(plat::programFolder() + "/libcapture.so", error)) {
        std::fprintf(stderr, "capture-run: %s\n", error.c_str());
        return 1;
    }

    DeviceRecord video{};
    DeviceRecord audio{};
    bool haveAudio = false;

    std::shared_ptr<plat::MessagePort> port;
    port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [&](const plat::Message& m) -> int64_t {
        switch (m.message) {
            case WM_CAPTURE_STATUS:
                std::printf("status %" PRIu64 " %d\n", m.wParam, static_cast<int32_t>(m.lParam));
                break;
            case WM_CAPTURE_TIMECODE:
                std::printf("timecode %08x\n", static_cast<uint32_t>(m.lParam));
                break;
            case WM_COPYDATA: {
                const auto* record = reinterpret_cast<const CopyDataRecord*>(m.lParam);
                std::u16string text;
                if (record && record->lpData && record->cbData >= 2)
                    text.assign(static_cast<const char16_t*>(record->lpData), record->cbData / 2 - 1);
                std::printf("text %" PRIuPTR " %s\n", record ? record->dwData : 0, plat::toUtf8(text).c_str());
                break;
            }
            case WM_DEVICECHANGE: {
                const auto* header = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
                std::u16string_view name = header ? plat::fixedText(header->Name, 256) : std::u16string_view{};
                std::printf("device %" PRIu64 " %s\n", m.wParam, plat::toUtf8(name).c_str());
                // Follow the open device only, as the program does.
                if (header && samePath(name, plat::fixedText(video.DevicePath, DEVICE_NAME_CHARS))) {
                    if (m.wParam == DBT_DEVICEREMOVECOMPLETE)
                        lib.SetConnectType(2, header, &video, haveAudio ? &audio : nullptr);
                    else if (m.wParam == DBT_DEVICEARRIVAL)
                        lib.SetConnectType(1, header, &video, haveAudio ? &audio : nullptr);
                }
                break;
            }
            default:
                break;
        }
        return 0;
    });
    WindowHandle window = port->handle();

    // A first engine with no device lists what is there; the chosen device then opens.
    DeviceRecord none{};
    if (!lib.Create(window, opt.mask, &none, nullptr, WM_CAPTURE_STATUS)) {
        std::fprintf(stderr, "capture-run: the capture engine could not be created\n");
        return 1;
    }
    DeviceRecord* list = nullptr;
    const int count = lib.GetDeviceFilterList(&list, 0);
    const std::u16string wanted = plat::fromUtf8(opt.devicePath);
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "capture-run: device %s (%s)\n", plat::toUtf8(plat::fixedText(list[i].DevicePath, DEVICE_NAME_CHARS)).c_str(),
                     plat::toUtf8(plat::fixedText(list[i].FriendlyName, DEVICE_NAME_CHARS)).c_str());
    for (int i = 0; i < count; ++i) {
        if (wanted.empty() || samePath(plat::fixedText(list[i].DevicePath, DEVICE_NAME_CHARS), wanted)) {
            video = list[i];
            break;
        }
    }
    if (plat::fixedText(video.DevicePath, DEVICE_NAME_CHARS).empty())
        std::fprintf(stderr, "capture-run: no matching video device (%d listed)\n", count);
    if (video.FormatType == STREAM_YUV422 || video.FormatType == STREAM_MJPEG) {
        DeviceRecord* audioList = nullptr;
        if (lib.GetDeviceFilterList(&audioList, 1) > 0) {
            audio = audioList[0];
            haveAudio = true;
        }
        delete[] audioList;
    }
    delete[] list;

    DeviceRecord* audioArg = haveAudio ? &audio : nullptr;
    if (!lib.Create(window, opt.mask, &video, audioArg, WM_CAPTURE_STATUS)) {
        std::fprintf(stderr, "capture-run: the capture engine could not be created\n");
        return 1;
    }
    lib.Initialize();
    lib.Start(&acceptPreview, window, WM_CAPTURE_TIMECODE);
    if (opt.freeSpaceLimit)
        lib.SetDiskFreeSpace(static_cast<uint32_t>(*opt.freeSpaceLimit), static_cast<uint32_t>(*opt.freeSpaceLimit >> 32));
    lib.ChangeDevice(&video, audioArg);

    const std::u16string extension = plat::fromUtf8(opt.extension);
    const char16_t* ext = extension.empty() ? nullptr : extension.c_str();
    bool recording = false;
    if (!opt.record.empty())
        recording = lib.SaveStart(plat::fromUtf8(opt.record).c_str(), ext, nullptr, 0) == 1;
    else if (!opt.autoSplit.empty())
        recording = lib.AutoSplitSaveStart(plat::fromUtf8(opt.autoSplit).c_str(), ext, 0, 0) == 1;
    if ((!opt.record.empty() || !opt.autoSplit.empty()) && !recording)
        std::fprintf(stderr, "capture-run: the recording could not be started\n");

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(opt.seconds);
    bool splitDone = !opt.manualSplitAt.has_value();
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        if (!splitDone && now - start >= std::chrono::duration<double>(*opt.manualSplitAt)) {
            lib.ManualSplit(u"", u"");
            splitDone = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        port->waitAndDispatch(static_cast<uint32_t>(std::min<int64_t>(left, 20)) + 1);
    }
    if (recording) lib.SaveEnd();
    lib.End();
    port->dispatch();
    port->close();
    std::fprintf(stderr, "capture-run: %" PRId64 " bytes reached the preview\n", g_PreviewBytes.load());
    return 0;
}
