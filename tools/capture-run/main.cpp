// capture-run: drives the capture library headless, as the program would, and prints every
// message the library sends to its window, one line each, in the order received (the line forms
// are listed in CaptureSession.h). Exits 0 after CaptureEnd; 1 when the library cannot be loaded
// or the engine cannot be created; 2 for bad options.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "CaptureSession.h"
#include "File.h"
#include "SimProvider.h"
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
    std::optional<double> removeAt;
    double seconds = 5;
    std::optional<uint64_t> freeSpaceLimit;
};

void usage() {
    std::fprintf(stderr,
                 "usage: capture-run [--sim FILE] [--device-path PATH] [--mask N] [--record PATH |\n"
                 "                   --auto-split BASE] [--extension EXT] [--manual-split-at SECONDS]\n"
                 "                   [--remove-at SECONDS] [--seconds N] [--free-space-limit BYTES]\n"
                 "  --remove-at  takes the open simulated device off the bus at that second\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "capture-run: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* v = argv[++i];
        if (arg == "--sim") {
            o.sim = v;
        } else if (arg == "--device-path") {
            o.devicePath = v;
        } else if (arg == "--mask") {
            o.mask = std::atoi(v);
        } else if (arg == "--record") {
            o.record = v;
        } else if (arg == "--auto-split") {
            o.autoSplit = v;
        } else if (arg == "--extension") {
            o.extension = v;
        } else if (arg == "--manual-split-at") {
            o.manualSplitAt = std::atof(v);
        } else if (arg == "--remove-at") {
            o.removeAt = std::atof(v);
        } else if (arg == "--seconds") {
            o.seconds = std::atof(v);
        } else if (arg == "--free-space-limit") {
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

// The base name of the file after a manual split: the recording's path without its extension, so
// that the next file is named after it with a counter (or a time stamp for a folder).
std::string splitBaseName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                   : path;
}

// Takes the open device off the simulated bus; its removal reaches the engine like any hot-plug.
void removeSimulatedDevice(const DeviceRecord& video) {
    const auto provider = plat::devices::sim::environmentSimProvider();
    const std::u16string path(plat::fixedText(video.DevicePath, DEVICE_NAME_CHARS));
    if (provider) {
        for (const auto& device : provider->devices()) {
            if (!path.empty() && device->devicePath() == path) {
                provider->removeDevice(device);
                return;
            }
        }
    }
    std::fprintf(stderr, "capture-run: --remove-at: the open device is not a simulated one\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!opt.sim.empty()) setenv(plat::devices::sim::SIM_ENVIRONMENT_VARIABLE, opt.sim.c_str(), 1);

    capturerun::CaptureSession session([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    std::string error;
    if (!session.load(plat::programFolder() + "/libcapture.so", error)) {
        std::fprintf(stderr, "capture-run: %s\n", error.c_str());
        return 1;
    }
    capturerun::OpenOptions open;
    open.mask = opt.mask;
    open.devicePath = plat::fromUtf8(opt.devicePath);
    open.freeSpaceLimit = opt.freeSpaceLimit;
    if (!session.open(open, error)) {
        std::fprintf(stderr, "capture-run: %s\n", error.c_str());
        return 1;
    }
    for (const DeviceRecord& d : session.listedDevices())
        std::fprintf(stderr, "capture-run: device %s (%s)\n",
                     plat::toUtf8(plat::fixedText(d.DevicePath, DEVICE_NAME_CHARS)).c_str(),
                     plat::toUtf8(plat::fixedText(d.FriendlyName, DEVICE_NAME_CHARS)).c_str());
    if (plat::fixedText(session.device().DevicePath, DEVICE_NAME_CHARS).empty())
        std::fprintf(stderr, "capture-run: no matching video device (%zu listed)\n",
                     session.listedDevices().size());

    const std::string recordPath = opt.record.empty() ? opt.autoSplit : opt.record;
    const std::u16string extension = plat::fromUtf8(opt.extension);
    if (!recordPath.empty()) {
        const bool started = opt.record.empty()
                                 ? session.recordAutoSplit(plat::fromUtf8(recordPath), extension)
                                 : session.record(plat::fromUtf8(recordPath), extension);
        if (!started) std::fprintf(stderr, "capture-run: the recording could not be started\n");
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto due = [&](std::optional<double>& at) {
        if (!at || Clock::now() - start < std::chrono::duration<double>(*at)) return false;
        at.reset();
        return true;
    };
    const auto end = start + std::chrono::duration<double>(opt.seconds);
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        if (due(opt.manualSplitAt)) session.manualSplit(plat::fromUtf8(splitBaseName(recordPath)));
        if (due(opt.removeAt)) removeSimulatedDevice(session.device());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        session.pump(static_cast<uint32_t>(std::min<int64_t>(left, 20)) + 1);
    }
    session.end();
    std::fprintf(stderr, "capture-run: %" PRId64 " bytes reached the preview\n",
                 capturerun::CaptureSession::previewBytes());
    return 0;
}
