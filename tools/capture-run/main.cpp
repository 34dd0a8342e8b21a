// capture-run: drives the capture library headless, as the program would, and prints every
// message the library sends to its window, one line each, in the order received (the line forms
// are listed in CaptureSession.h; --help lists the options and the exit status).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureNotify.h"
#include "CaptureSession.h"
#include "ClosingBound.h"
#include "File.h"
#include "Interrupts.h"
#include "RecordingPathCheck.h"
#include "RunOptions.h"
#include "SimModule.h"
#include "Utf16.h"

namespace {

constexpr int EXIT_FAULT = 1;  // could not start, or ended with a fault
constexpr int EXIT_USAGE = 2;  // bad options, a refused simulator file, an unknown device path
// The library's close is bounded well below this; past it the run ends without its summary.
constexpr std::chrono::seconds CLOSE_BOUND{30};
constexpr const char* STILL_CLOSING = "capture-run: still closing the recording (it ends within 30 s)\n";

// The capture library's log components: their first error or warning while recording says why a
// recording ended with a fault. A warning that says the recording goes on ended nothing.
constexpr std::string_view LIBRARY_COMPONENTS[] = {"capture", "recorder", "writer", "movie"};
constexpr std::string_view GOES_ON = "goes on";

std::mutex g_FaultLock;
std::optional<std::string> g_FirstFault;  // guarded by g_FaultLock
bool g_WatchFaults = false;               // guarded by g_FaultLock

void watchFaults(bool on) {
    std::lock_guard lock(g_FaultLock);
    g_WatchFaults = on;
}

std::optional<std::string> firstFault() {
    std::lock_guard lock(g_FaultLock);
    return g_FirstFault;
}

// Runs on whichever library thread logs.
void noteLibraryLog(plat::LogLevel level, const char* component, const char* text) {
    if (level > plat::LogLevel::Warn || !component) return;
    if (std::find(std::begin(LIBRARY_COMPONENTS), std::end(LIBRARY_COMPONENTS), component) ==
        std::end(LIBRARY_COMPONENTS))
        return;
    std::string_view words(text);
    if (words.find(GOES_ON) != std::string_view::npos) return;
    // "[engine 0x...] " names the instance, which says nothing to the reader of the summary.
    if (words.starts_with('[')) {
        if (const size_t end = words.find("] "); end != std::string_view::npos) words.remove_prefix(end + 2);
    }
    std::lock_guard lock(g_FaultLock);
    if (g_WatchFaults && !g_FirstFault) g_FirstFault = std::string(words);
}

int fail(int code, const std::string& why) {
    std::fprintf(stderr, "capture-run: %s\n", why.c_str());
    return code;
}

// The base name of the file after a manual split: the recording's path without its extension, so
// that the next file is named after it with a counter (or a time stamp for a folder).
std::string splitBaseName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                   : path;
}

std::string textOf(const char16_t (&field)[DEVICE_NAME_CHARS]) {
    return plat::toUtf8(plat::fixedText(field, DEVICE_NAME_CHARS));
}

// Takes the open device off the simulated bus; its removal reaches the engine like any hot-plug.
void removeSimulatedDevice(const DeviceRecord& video) {
    std::string error;
    const auto remove = plat::devices::findSimEntry<plat::devices::SimRemoveDeviceFunction>(
        plat::devices::SIM_REMOVE_DEVICE_ENTRY, &error);
    const std::u16string path(plat::fixedText(video.DevicePath, DEVICE_NAME_CHARS));
    if (remove != nullptr && remove(path.c_str())) return;
    std::fprintf(stderr, "capture-run: --remove-at: the open device is not a simulated one\n");
}

// A simulator file with any error is refused as a whole: a device silently left out would make
// the run record another one. Warnings are the provider's to log when it loads the file.
bool simulatorFileAccepted(const std::string& path) {
    std::string error;
    const auto check = plat::devices::findSimEntry<plat::devices::SimCheckFileFunction>(
        plat::devices::SIM_CHECK_FILE_ENTRY, &error);
    if (check == nullptr) {
        std::fprintf(stderr, "capture-run: %s\n", error.c_str());
        return false;
    }
    std::vector<std::string> errors;
    const bool loaded = check(path.c_str(), &errors);
    for (const std::string& e : errors) std::fprintf(stderr, "capture-run: %s\n", e.c_str());
    if (loaded && errors.empty()) return true;
    std::fprintf(stderr, "capture-run: the simulator file %s was refused\n", path.c_str());
    return false;
}

int listDevices(capturerun::CaptureSession& session, int mask) {
    std::vector<DeviceRecord> video, audio;
    std::string error;
    if (!session.listDevices(mask, video, audio, error)) return fail(EXIT_FAULT, error);
    constexpr const char* BUSES[] = {"avc", "usb"};
    constexpr const char* KINDS[] = {"DV", "HDV (MPEG-2 TS)", "4:2:2", "Motion-JPEG", "PCM audio"};
    auto row = [](const DeviceRecord& d, const char* bus, const char* kind, const std::string& path) {
        std::printf("%-32s  %-5s  %-15s  %s\n", textOf(d.FriendlyName).c_str(), bus, kind, path.c_str());
    };
    std::printf("%-32s  %-5s  %-15s  %s\n", "NAME", "BUS", "KIND", "PATH");
    for (const DeviceRecord& d : video) {
        const bool knownBus = d.Bus >= 0 && d.Bus < static_cast<int32_t>(std::size(BUSES));
        const bool knownKind = d.FormatType >= 0 && d.FormatType < static_cast<int32_t>(std::size(KINDS));
        row(d, knownBus ? BUSES[d.Bus] : "other", knownKind ? KINDS[d.FormatType] : "unknown",
            textOf(d.DevicePath));
    }
    // Sound inputs serve only the kinds without sound of their own. A listed one carries neither bus
    // nor kind (its record is filled in only when a camera's sound is set up), so it is named by
    // what it gives.
    const bool separateSound = (mask & (STREAMMASK_YUV422 | STREAMMASK_MJPEG)) != 0;
    if (!separateSound) audio.clear();
    for (const DeviceRecord& d : audio)
        row(d, "-", KINDS[STREAM_PCM], "(audio input " + std::to_string(d.WaveInID) + ")");
    if (video.empty() && audio.empty()) std::printf("(no devices)\n");
    return 0;
}

// How the recording ended, and whether that is a fault.
struct Ending {
    std::string why;
    bool fault;
};

Ending endingOf(const capturerun::RecordingOutcome& outcome, bool interrupted, bool haveDevice,
                const capturerun::RunOptions& o) {
    if (outcome.deviceRemoved) return {"the device was removed", true};
    // A recording asked for before any stream waits for one; without a stream it never opened a
    // file, and nothing stopped.
    if (!outcome.stopReason && outcome.files.empty())
        return {haveDevice ? "no stream was detected, so no file was opened"
                           : "there was no video device, so no file was opened",
                true};
    if (!outcome.stopReason) return {"the library reported no stop", true};
    switch (*outcome.stopReason) {
        case STOP_USER:
            return {interrupted ? "interrupted (signal)" : "the time limit (--seconds) was reached", false};
        case STOP_DECK:
            return {"the deck stopped or the stream ended", false};
        case STOP_LENGTH_LIMIT:
            return {"the file length limit was reached", false};
        case STOP_DISK_FULL:
            return {"less than the free-space limit (" +
                        std::to_string(o.freeSpaceLimit.value_or(capturerun::kDefaultFreeSpaceLimit)) +
                        " bytes) was free on the recording's disk; lower it with --free-space-limit BYTES",
                    true};
        case STOP_STREAM_ERROR:
            // What the library said first is what ended it: an overrun, a write error, a device
            // that stopped sending.
            if (const auto fault = firstFault()) return {*fault, true};
            return {"a stream or write error (see the log)", true};
        default:
            return {"stop value " + std::to_string(*outcome.stopReason), true};
    }
}

// Files the recording wrote that are no longer where it wrote them (deleted or moved away while
// recording, alone or with their folder).
bool anyFileGone(const capturerun::RecordingOutcome& outcome) {
    return std::any_of(outcome.files.begin(), outcome.files.end(),
                       [](const auto& file) { return !plat::fileExists(file.path); });
}

// "wrote /a.dv (1440000 bytes, 10 frames) in 4.0 s; the recording ended: <why>". A file that is
// gone is named as such: no bytes or frames are claimed for it.
std::string summaryOf(const capturerun::RecordingOutcome& outcome, const Ending& ending) {
    std::string text = outcome.files.empty() ? "no file was written" : "wrote ";
    for (size_t i = 0; i < outcome.files.size(); ++i) {
        const auto& file = outcome.files[i];
        if (i > 0) text += ", ";
        const std::optional<uint64_t> bytes = plat::fileSize(file.path);
        if (!bytes) {
            text += file.path + " (gone: deleted or moved away while recording)";
            continue;
        }
        text += file.path + " (" + std::to_string(*bytes) + " bytes";
        if (file.frames) text += ", " + std::to_string(*file.frames) + " frames";
        text += ")";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " in %.1f s",
                  std::chrono::duration<double>(outcome.length).count());
    return text + seconds + "; the recording ended: " + ending.why;
}

}  // namespace

int main(int argc, char** argv) {
    capturerun::RunOptions opt;
    std::string error;
    if (!capturerun::parseRunOptions(argc, argv, opt, error)) return fail(EXIT_USAGE, error);
    if (opt.help) {
        std::fputs(capturerun::runHelpText(), stdout);
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A reader of the output that goes away (capture-run ... | head) must not end the recording:
    // a write to the closed pipe fails with EPIPE, and the line is lost, nothing more.
    std::signal(SIGPIPE, SIG_IGN);
    if (opt.logLevel) plat::setLogLevel(*opt.logLevel);
    // Ctrl-C or SIGTERM ends the session as the time limit does, so the movie gets its header and
    // the recording its side files closed. A second one (Ctrl-C pressed twice, or a signal to the
    // whole process group) must not cut that close short.
    runsupport::catchInterrupts(runsupport::RepeatedInterrupt::StillClosing, STILL_CLOSING);
    plat::setLogObserver(noteLibraryLog);

    if (!opt.sim.empty()) setenv(plat::devices::SIM_ENVIRONMENT_VARIABLE, opt.sim.c_str(), 1);
    if (const char* sim = std::getenv(plat::devices::SIM_ENVIRONMENT_VARIABLE); sim && *sim) {
        if (!simulatorFileAccepted(sim)) return EXIT_USAGE;
    }
    const std::string recordPath = opt.record.empty() ? opt.autoSplit : opt.record;
    if (!recordPath.empty()) {
        if (const auto problem = capturerun::recordingPathProblem(recordPath))
            return fail(EXIT_FAULT, "cannot record: " + *problem);
    }

    capturerun::CaptureSession session([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    session.setNamedLines(!opt.verbose);
    if (!session.load(plat::programFolder() + "/libcapture.so", error)) return fail(EXIT_FAULT, error);
    if (opt.list) return listDevices(session, opt.mask);

    capturerun::OpenOptions open;
    open.mask = opt.mask;
    open.devicePath = plat::fromUtf8(opt.devicePath);
    open.freeSpaceLimit = opt.freeSpaceLimit;
    if (!session.open(open, error)) return fail(session.unknownDevicePath() ? EXIT_USAGE : EXIT_FAULT, error);
    for (const DeviceRecord& d : session.listedDevices())
        std::fprintf(stderr, "capture-run: device %s (%s)\n", textOf(d.DevicePath).c_str(),
                     textOf(d.FriendlyName).c_str());
    const bool haveDevice = !plat::fixedText(session.device().DevicePath, DEVICE_NAME_CHARS).empty();
    if (!haveDevice)
        std::fprintf(stderr, "capture-run: no video device (%zu listed)\n", session.listedDevices().size());

    if (!recordPath.empty()) {
        watchFaults(true);
        const std::u16string extension = plat::fromUtf8(opt.extension);
        const bool started = opt.record.empty()
                                 ? session.recordAutoSplit(plat::fromUtf8(recordPath), extension)
                                 : session.record(plat::fromUtf8(recordPath), extension);
        if (!started) {
            session.end();
            return fail(EXIT_FAULT, haveDevice ? "cannot record: the capture library refused " + recordPath
                                               : "cannot record: there is no video device to record from");
        }
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto due = [&](std::optional<double>& at) {
        if (!at || Clock::now() - start < std::chrono::duration<double>(*at)) return false;
        at.reset();
        return true;
    };
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opt.seconds));
    for (auto now = Clock::now(); now < end && !runsupport::interrupted(); now = Clock::now()) {
        if (due(opt.manualSplitAt)) session.manualSplit(plat::fromUtf8(splitBaseName(recordPath)));
        if (due(opt.removeAt)) removeSimulatedDevice(session.device());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        session.pump(static_cast<uint32_t>(std::min<int64_t>(left, 20)) + 1);
    }
    {
        const capturerun::ClosingBound bound(CLOSE_BOUND, "the recording's close", EXIT_FAULT);
        session.end();
    }
    watchFaults(false);
    std::fprintf(stderr, "capture-run: %" PRId64 " bytes reached the preview\n",
                 capturerun::CaptureSession::previewBytes());
    if (recordPath.empty()) {
        std::fprintf(
            stderr, "capture-run: no recording was asked for; %s\n",
            runsupport::interrupted() ? "interrupted (signal)" : "the time limit (--seconds) was reached");
        return 0;
    }
    Ending ending = endingOf(session.outcome(), runsupport::interrupted(), haveDevice, opt);
    // A recording that left no file was not made, however it ended; one whose file is gone lost it.
    if (session.outcome().files.empty() || anyFileGone(session.outcome())) ending.fault = true;
    std::fprintf(stderr, "capture-run: %s\n", summaryOf(session.outcome(), ending).c_str());
    return ending.fault ? EXIT_FAULT : 0;
}
