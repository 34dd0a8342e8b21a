// Whole-chain benchmark: a simulated DV deck and a simulated HDV camcorder replay generated streams
// through libPivrex.so into libcapture.so, which records them to files as in a live capture. For
// each stream it measures, at real-time pacing and at the highest pacing that still loses nothing,
// the process CPU time (device, sink, capture and writer threads) per second of stream, and the
// peak resident memory. A trial loses nothing when its recording holds exactly the bytes the
// device sent while recording, in order.
//
// Each trial runs in a process of its own (this program, started again with --trial), so that its
// peak resident memory is its own.
//
//   capture_chain_bench [--seconds N]   wall-clock seconds of recording per trial (default 5)
//   capture_chain_bench --peer ...      capture-run against dvgrab on a 60 s tape (PeerComparison.cpp)
//   capture_chain_bench --sweep ...     the overrun sweep with capture-run (OverrunSweep.cpp)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CaptureChain.h"
#include "ChainModes.h"
#include "DvStreamGenerator.h"
#include "StreamBytes.h"
#include "Subprocess.h"
#include "TempFolder.h"
#include "TsPacket.h"
#include "TsStreamGenerator.h"
#include "Utf16.h"

namespace {

using integration::CaptureChain;
using plat::devices::sim::SimAvcRole;
using plat::devices::sim::SimBus;
using plat::devices::sim::SimKind;

constexpr size_t TS_PACKET = fmt::kTsPacketSize;
constexpr size_t SIM_TS_PACKETS_PER_UNIT = 32;           // the simulator's grouping of HDV packets
constexpr auto SETTLE = std::chrono::milliseconds(800);  // four capture polls and more
constexpr auto WAIT = std::chrono::seconds(20);
constexpr double MAX_DOUBLING_SPEED = 512;
constexpr int BISECTION_STEPS = 3;

constexpr streamgen::DvSystem DV_SYSTEM = streamgen::DvSystem::System625_50;
constexpr int64_t DV_FRAMES = 250;  // 10 s
constexpr int HDV_GOPS = 10;
constexpr int HDV_GOP_LENGTH = 15;  // 150 pictures: 5.005 s at 29.97
constexpr uint64_t HDV_MUX_RATE = 25'000'000;

// One pass of a looping source, and how the simulated device cuts it into units.
struct Source {
    std::string id;  // "dv" or "hdv"
    std::string name;
    SimKind kind = SimKind::Dv;
    SimAvcRole role = SimAvcRole::None;
    int32_t streamType = STREAM_NONE;
    std::string extension;
    std::string path;
    size_t size = 0;                // bytes of one pass
    std::vector<size_t> unitBytes;  // bytes each unit puts into the ring, in order
    double seconds = 0;             // playing time of one pass
};

Source describe(const std::string& id, const std::string& folder) {
    Source s;
    s.id = id;
    s.path = folder + "/" + id + ".source";
    if (id == "dv") {
        s.name = "DV 625/50";
        s.role = SimAvcRole::Deck;
        s.streamType = STREAM_DV;
        s.extension = ".dv";
        s.seconds = DV_FRAMES / 25.0;
    } else {
        s.name = "HDV 1080i";
        s.kind = SimKind::Hdv;
        s.role = SimAvcRole::Camera;
        s.streamType = STREAM_MPEG2TS;
        s.extension = ".m2t";
        s.seconds = HDV_GOPS * HDV_GOP_LENGTH * 1001 / 30000.0;
    }
    return s;
}

bool generate(const Source& s) {
    std::vector<uint8_t> bytes;
    if (s.kind == SimKind::Dv) {
        streamgen::DvStreamOptions options;
        options.system = DV_SYSTEM;
        options.frames = DV_FRAMES;
        bytes = streamgen::DvStreamGenerator(options).generate();
    } else {
        streamgen::TsStreamOptions options;
        options.preset = "1080i60";
        options.gops = HDV_GOPS;
        options.gopLength = HDV_GOP_LENGTH;
        options.muxRate = HDV_MUX_RATE;  // null packets up to the HDV rate
        bytes = streamgen::TsStreamGenerator(options).generate();
    }
    return !bytes.empty() && integration::writeFileBytes(s.path, bytes);
}

// The units of the stored stream: DV frames, or HDV groups of up to 32 packets that end before a
// packet with a PCR. Read packet by packet, so the trial holds no copy of the stream.
bool readLayout(Source& s) {
    std::ifstream in(s.path, std::ios::binary);
    if (!in) return false;
    if (s.kind == SimKind::Dv) {
        const size_t frame = streamgen::DvLayout::frameSize(DV_SYSTEM);
        s.size = std::filesystem::file_size(s.path);
        s.unitBytes.assign(s.size / frame, frame);
        return true;
    }
    uint8_t packet[TS_PACKET];
    size_t packets = 0;
    while (in.read(reinterpret_cast<char*>(packet), TS_PACKET)) {
        s.size += TS_PACKET;
        fmt::TsPacket parsed;
        fmt::ParseTsPacket(std::span<const uint8_t>(packet, TS_PACKET), parsed);
        if (parsed.pcr && packets > 0) {
            s.unitBytes.push_back(packets * TS_PACKET);
            packets = 0;
        }
        if (++packets == SIM_TS_PACKETS_PER_UNIT) {
            s.unitBytes.push_back(packets * TS_PACKET);
            packets = 0;
        }
    }
    if (packets > 0) s.unitBytes.push_back(packets * TS_PACKET);
    return !s.unitBytes.empty();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Peak resident memory of this process, in kB.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The recording holds exactly `length` bytes of the looping source from `offset` on, and nothing
// more. Both files are compared block by block, so a long recording needs no memory of its size.
bool holdsLoopedSlice(const std::string& recording, const Source& source, size_t offset, size_t length) {
    std::ifstream rec(recording, std::ios::binary);
    std::ifstream src(source.path, std::ios::binary);
    src.seekg(static_cast<std::streamoff>(offset));
    constexpr size_t BLOCK = 1 << 20;
    std::vector<char> a(BLOCK), b(BLOCK);
    size_t done = 0;
    while (done < length && rec && src) {
        const size_t n = std::min(BLOCK, length - done);
        rec.read(a.data(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(rec.gcount()) != n) return false;
        for (size_t got = 0; got < n;) {  // the source runs on from its start after its end
            src.read(b.data() + got, static_cast<std::streamsize>(n - got));
            got += static_cast<size_t>(src.gcount());
            if (got < n) {
                src.clear();
                src.seekg(0);
            }
        }
        if (!std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin())) return false;
        done += n;
    }
    return done == length && rec.peek() == std::char_traits<char>::eof();
}

struct Result {
    bool lossless = false;
    double streamSeconds = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
    std::string note;
};

// Pumps the chain's messages for a while (a benchmark may wait on the clock).
void pumpFor(CaptureChain& chain, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    chain.session().pumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration * 2);
}

// One recording of `seconds` wall time from a looping device paced at `speed` (0: as fast as it
// can send), in this process.
Result runTrial(const Source& source, double speed, double seconds, const std::string& folder) {
    Result r;
    CaptureChain chain("capture-chain-bench");
    plat::devices::sim::SimDeviceConfig config;
    config.section = config.name = source.name;
    config.bus = SimBus::Avc;
    config.kind = source.kind;
    config.avc = source.role;
    config.source = source.path;
    config.speed = speed;
    config.loop = true;
    std::string error;
    const auto device = chain.addDevice(config, &error);
    if (!device) {
        r.note = error;
        return r;
    }
    device->setStepped(true);
    if (!chain.open(*device, std::nullopt, error)) {
        r.note = error;
        return r;
    }

    // Let the stream be detected, then hold the device and let the engine take what is in the ring,
    // so that the recording starts exactly at the next unit the device sends.
    device->setStepped(false);
    const bool detected = chain.waitFor("status 25 " + std::to_string(source.streamType), WAIT);
    device->setStepped(true);
    pumpFor(chain, SETTLE);
    const std::string path = folder + "/recording-" + source.id + source.extension;
    if (!detected || !chain.session().record(plat::fromUtf8(path))) {
        r.note = detected ? "the recording did not start" : "the stream was not detected";
        return r;
    }

    const uint64_t firstUnit = device->deliveredUnits();
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    device->setStepped(false);
    pumpFor(chain, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    device->setStepped(true);
    const auto wallEnd = std::chrono::steady_clock::now();
    pumpFor(chain, SETTLE);  // the unit in flight lands, the engine takes the rest
    const uint64_t endUnit = device->deliveredUnits();
    r.cpuSeconds = cpuSeconds() - cpuStart;
    r.wallSeconds = std::chrono::duration<double>(wallEnd - wallStart).count();
    chain.session().stopRecording();
    chain.waitFor("status 29 ", WAIT, true);
    if (chain.find("status 29 1") == CaptureChain::npos) r.note = "the recording ended by itself";
    chain.close();
    r.peakKb = peakResidentKb();

    // What the device sent while recording: units firstUnit..endUnit of the looping source.
    const size_t units = source.unitBytes.size();
    size_t offset = 0;
    for (size_t i = 0; i < firstUnit % units; ++i) offset += source.unitBytes[i];
    size_t expected = 0;
    for (uint64_t u = firstUnit; u < endUnit; ++u) expected += source.unitBytes[u % units];
    r.streamSeconds = source.seconds * static_cast<double>(expected) / static_cast<double>(source.size);
    r.lossless = holdsLoopedSlice(path, source, offset, expected);
    if (!r.lossless && r.note.empty()) {
        std::error_code ignored;
        const uintmax_t size = std::filesystem::file_size(path, ignored);
        r.note = std::to_string(size == uintmax_t(-1) ? 0 : size) + " of " + std::to_string(expected) +
                 " bytes sent were recorded, or not in order";
    }
    std::remove(path.c_str());
    return r;
}

// The trial in a process of its own.
Result runTrialProcess(const Source& source, double speed, double seconds, const std::string& folder) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto run = testsupport::runProcess(
        {self, "--trial", source.id, std::to_string(speed), folder, "--seconds", std::to_string(seconds)},
        std::chrono::seconds(static_cast<int64_t>(seconds) + 120));
    Result r;
    int lossless = 0;
    int consumed = 0;
    const size_t at = run.output.rfind("result ");
    if (at == std::string::npos ||
        std::sscanf(run.output.c_str() + at, "result %d %lf %lf %lf %ld %n", &lossless, &r.streamSeconds,
                    &r.wallSeconds, &r.cpuSeconds, &r.peakKb, &consumed) < 5) {
        r.note = "the trial did not finish (exit code " + std::to_string(run.exitCode) + ")";
        return r;
    }
    r.lossless = lossless == 1;
    r.note = run.output.substr(at + static_cast<size_t>(consumed));
    while (!r.note.empty() && r.note.back() == '\n') r.note.pop_back();
    return r;
}

void print(const Source& source, const std::string& pacing, const Result& r) {
    const double effective = r.wallSeconds > 0 ? r.streamSeconds / r.wallSeconds : 0;
    const double cpuPerSecond = r.streamSeconds > 0 ? r.cpuSeconds / r.streamSeconds * 1000 : 0;
    std::printf("%-10s %-20s %9.1fx %9.1f %8.2f %12.1f %8s %9.1f  %s\n", source.name.c_str(), pacing.c_str(),
                effective, r.streamSeconds, r.cpuSeconds, cpuPerSecond, r.lossless ? "yes" : "NO",
                r.peakKb / 1024.0, r.note.c_str());
    std::fflush(stdout);
}

std::string pacingName(double speed) {
    if (speed == 0) return "as fast as possible";
    char text[32];
    std::snprintf(text, sizeof text, speed == 1 ? "real time" : "%gx real time", speed);
    return text;
}

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

int benchmark(double seconds) {
    integration::TempFolder folder("capturechainbench");
    std::vector<Source> sources = {describe("dv", folder.path()), describe("hdv", folder.path())};
    for (const Source& s : sources) {
        if (!generate(s)) {
            std::fprintf(stderr, "capture_chain_bench: cannot make the %s stream\n", s.name.c_str());
            return 1;
        }
    }
    std::printf("machine: %u processors, %s; %.0f s of recording per trial\n",
                std::thread::hardware_concurrency(), cpuModel().c_str(), seconds);
    std::printf("%-10s %-20s %10s %9s %8s %12s %8s %9s\n", "stream", "pacing", "speed", "stream_s", "cpu_s",
                "cpu_ms_per_s", "lossless", "peak_MB");
    for (const Source& s : sources) {
        auto trial = [&](double speed) {
            const Result r = runTrialProcess(s, speed, seconds, folder.path());
            print(s, pacingName(speed), r);
            return r.lossless;
        };
        trial(1);
        if (trial(0)) {
            std::printf("%-10s highest lossless pacing: as fast as the device sends\n", s.name.c_str());
            continue;
        }
        // Double the pacing until data is lost, then narrow the step between the last two.
        double good = 1;
        double bad = 0;
        for (double speed = 2; speed <= MAX_DOUBLING_SPEED; speed *= 2) {
            if (!trial(speed)) {
                bad = speed;
                break;
            }
            good = speed;
        }
        for (int i = 0; bad > 0 && i < BISECTION_STEPS; ++i) {
            const double middle = (good + bad) / 2;
            (trial(middle) ? good : bad) = middle;
        }
        std::printf("%-10s highest lossless pacing: %gx real time\n", s.name.c_str(), good);
    }
    return 0;
}

}  // namespace

namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// The sweep's default pacings: coarse up to 30x, then every 2x up to 60x, where the ring's limit lies.
std::vector<double> defaultSweepSpeeds() {
    std::vector<double> speeds = {10, 20};
    for (double s = 30; s <= 60; s += 2) speeds.push_back(s);
    return speeds;
}

void usage() {
    std::fprintf(stderr,
                 "usage: capture_chain_bench [--seconds N]\n"
                 "       capture_chain_bench --peer [--speed X] [--repeats N] [--streams dv,hdv]\n"
                 "       capture_chain_bench --sweep [--speeds A,B,...] [--seconds N] [--streams dv,hdv]\n");
}

}  // namespace

int main(int argc, char** argv) {
    enum class Mode { InProcess, Peer, Sweep } mode = Mode::InProcess;
    std::optional<double> seconds;
    double peerSpeed = 20;
    int repeats = 3;
    std::vector<std::string> streams = {"dv", "hdv"};
    std::vector<double> speeds = defaultSweepSpeeds();
    std::optional<std::string> trialId;
    double trialSpeed = 1;
    std::string trialFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--peer") {
            mode = Mode::Peer;
        } else if (arg == "--sweep") {
            mode = Mode::Sweep;
        } else if (arg == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--speed" && hasValue) {
            peerSpeed = std::atof(argv[++i]);
        } else if (arg == "--repeats" && hasValue) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--streams" && hasValue) {
            streams = splitList(argv[++i]);
        } else if (arg == "--speeds" && hasValue) {
            speeds.clear();
            for (const auto& item : splitList(argv[++i])) speeds.push_back(std::atof(item.c_str()));
        } else if (arg == "--trial" && i + 3 < argc) {
            trialId = argv[++i];
            trialSpeed = std::atof(argv[++i]);
            trialFolder = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    if (mode == Mode::Peer) return bench::comparePeer(streams, peerSpeed, repeats);
    if (mode == Mode::Sweep) return bench::sweepOverruns(streams, speeds, seconds.value_or(8));
    if (!trialId) return benchmark(seconds.value_or(5));

    Source source = describe(*trialId, trialFolder);
    if (!readLayout(source)) {
        std::fprintf(stderr, "capture_chain_bench: cannot read %s\n", source.path.c_str());
        return 1;
    }
    const Result r = runTrial(source, trialSpeed, seconds.value_or(5), trialFolder);
    std::printf("result %d %.3f %.3f %.3f %ld %s\n", r.lossless ? 1 : 0, r.streamSeconds, r.wallSeconds,
                r.cpuSeconds, r.peakKb, r.note.c_str());
    return 0;
}
