// The decoder's preview against ffmpeg on the same stream, in one run: decode-run pushes a 60 s tape
// into libdecoder.so at real time (or at --speed), decoding every picture, converting it to RGB32
// for the preview surface and playing the sound; ffmpeg decodes the same tape on one thread and
// converts every picture to BGRA (`ffmpeg -threads 1 -i X -pix_fmt bgra -f null -`). Each program's
// CPU time (user + system, from wait4) is divided by the tape's playing time; its peak resident
// memory is its own VmHWM. decode-run's anonymous resident memory (RssAnon: the library's buffers,
// not the mapped tape) is shown at ten points of its run, to see whether it stays flat over a long
// tape (--seconds). decode-run previews as the program does, with no image-bits callback; a second
// run with it (row "+imagebits") counts the pictures and shows what handing out a copy of each costs.
//
//   decoder_preview_bench [--streams dv,hdv] [--repeats N] [--speed X] [--seconds S]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CaptureRunTape.h"
#include "MeasuredProcess.h"
#include "ParseNumber.h"
#include "TempFolder.h"

namespace {

using bench::MeasuredRun;
using bench::median;
using bench::programFolder;
using bench::splitList;
using bench::Tape;

// decode-run waits 2 s for blue back after the last push; the bound leaves room for a loaded machine.
constexpr double kRunSlackSeconds = 60;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Trial {
    MeasuredRun run;
    std::string note;  // decode-run's summary, or why a run failed
};

// As the program previews, decode-run registers no image-bits callback; with `imageBits` it takes a
// copy of every picture from it too, which counts the pictures (and shows what that copy costs).
Trial runDecodeRun(const Tape& tape, double speed, const std::string& folder, bool imageBits) {
    const std::string log = folder + "/decode-run.log";
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%g", speed);
    std::vector<std::string> command = {programFolder() + "/decode-run", "--speed", speedText};
    if (!imageBits) command.push_back("--no-image-bits");
    command.push_back(tape.path);
    Trial t;
    t.run = bench::runMeasured(
        command, log, {},
        std::chrono::milliseconds(static_cast<int64_t>((tape.seconds / speed + kRunSlackSeconds) * 1000)));
    std::smatch summary;
    const std::string text = fileText(log);
    static const std::regex kSummary(
        "summary frames=([0-9]+) levels=([0-9]+) pushed=[0-9]+ refused=([0-9]+)");
    if (!std::regex_search(text, summary, kSummary))
        t.note = "no summary (see " + log + ")";
    else if (imageBits)
        t.note = "frames " + summary[1].str() + ", refused " + summary[3].str();
    else
        t.note = "levels " + summary[2].str() + ", refused " + summary[3].str();
    // How far the pictures trailed the newest pushed bytes (decode-run's measure).
    std::smatch lag;
    static const std::regex kLag("preview lag behind the pushes: median ([0-9]+) ms, max ([0-9]+) ms");
    if (std::regex_search(text, lag, kLag))
        t.note += ", lag median " + lag[1].str() + " ms max " + lag[2].str() + " ms";
    return t;
}

Trial runFfmpeg(const Tape& tape, const std::string& folder) {
    const std::string log = folder + "/ffmpeg-peer.log";
    Trial t;
    t.run = bench::runMeasured({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", tape.path,
                                "-pix_fmt", "bgra", "-f", "null", "-"},
                               log, {}, std::chrono::minutes(10));
    t.note = t.run.exitCode == 0 ? "" : "failed (see " + log + ")";
    return t;
}

// decode-run's anonymous memory at ten evenly spaced points of its run, and the largest reading.
void printAnonTrace(const MeasuredRun& run) {
    const auto& trace = run.anonTrace;
    if (trace.empty()) return;
    std::printf("           decode-run RssAnon MB over the run:");
    for (int i = 1; i <= 10; ++i) {
        const auto& at = trace[std::min(trace.size() - 1, trace.size() * size_t(i) / 10)];
        std::printf(" %.0fs %.1f", at.seconds, at.anonKb / 1024.0);
    }
    long largest = 0;
    for (const auto& sample : trace) largest = std::max(largest, sample.anonKb);
    std::printf("; largest %.1f\n", largest / 1024.0);
}

void printRow(const Tape& tape, const char* program, const Trial& t) {
    bench::printCostRow(tape.name, program, t.run, tape.seconds, t.note);
}

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "decoder_preview_bench: %s\nusage: decoder_preview_bench [--streams dv,hdv] "
                 "[--repeats N] [--speed X] [--seconds S]\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> streams = {"dv", "hdv"};
    int repeats = 1;
    double speed = 1;
    int tapeSeconds = bench::kTapeSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--streams") {
            streams = splitList(value);
        } else if (arg == "--repeats") {
            const auto n = plat::parseNumber<int>(value, 1, 100);
            if (!n) return usage(plat::numberRefusal("", arg, value, 1, 100));
            repeats = *n;
        } else if (arg == "--speed") {
            // The library's ring holds about 8 s of DV: faster pushing of a 60 s tape overwrites it.
            const auto x = plat::parseNumber<double>(value, 0.1, 4.0);
            if (!x) return usage(plat::numberRefusal("", arg, value, 0.1, 4.0));
            speed = *x;
        } else if (arg == "--seconds") {
            const auto n = plat::parseNumber<int>(value, 10, 1200);
            if (!n) return usage(plat::numberRefusal("", arg, value, 10, 1200));
            tapeSeconds = *n;
        } else {
            return usage("unknown option " + arg);
        }
    }
    // Headless: the sound goes to SDL's paced silent driver unless the caller chose another.
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    integration::TempFolder folder("decoderpreview");
    std::printf(
        "decode-run (pushed at %gx real time) vs ffmpeg -threads 1 -pix_fmt bgra -f null, the same %d s "
        "tape, %d runs each; CPU and memory of each program's process alone\n",
        speed, tapeSeconds, repeats);
    bench::printCostHeader();
    for (const std::string& id : streams) {
        Tape tape;
        if (const auto error = bench::makeTape(tape, id, folder.path(), tapeSeconds)) {
            std::fprintf(stderr, "decoder_preview_bench: %s\n", error->c_str());
            return 1;
        }
        tape.bytes.clear();  // the programs read the file; this one needs no copy
        std::vector<double> ourCpu, peerCpu, ourPeak, peerPeak;
        for (int i = 0; i < repeats; ++i) {  // alternate, so that a change of load touches both alike
            const Trial ours = runDecodeRun(tape, speed, folder.path(), false);
            printRow(tape, "decode-run", ours);
            printAnonTrace(ours.run);
            printRow(tape, "+imagebits", runDecodeRun(tape, speed, folder.path(), true));
            const Trial peer = runFfmpeg(tape, folder.path());
            printRow(tape, "ffmpeg", peer);
            ourCpu.push_back(ours.run.cpuSeconds());
            peerCpu.push_back(peer.run.cpuSeconds());
            ourPeak.push_back(ours.run.peakKb / 1024.0);
            peerPeak.push_back(peer.run.peakKb / 1024.0);
        }
        const double cpu = median(ourCpu), peerCpuSeconds = median(peerCpu);
        const double peak = median(ourPeak), peerPeakMb = median(peerPeak);
        std::printf(
            "%-10s median CPU per stream second decode-run %.1f ms, ffmpeg %.1f ms: ratio %.2fx; peak "
            "memory %.1f MB vs %.1f MB: ratio %.2fx\n",
            tape.name.c_str(), cpu / tape.seconds * 1000, peerCpuSeconds / tape.seconds * 1000,
            peerCpuSeconds > 0 ? cpu / peerCpuSeconds : 0.0, peak, peerPeakMb,
            peerPeakMb > 0 ? peak / peerPeakMb : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
