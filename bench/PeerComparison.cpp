// capture-run against dvgrab, the benchmark peer: the same tape, fed at the same pace, recorded to a
// file by each. capture-run gets it from a simulated camera paced by the simulator; dvgrab reads it
// from a pipe that this program writes at the same pace. Both costs are the child process's own
// (wait4); capture-run's includes the simulated device that delivers the stream into its ring, so a
// second ratio also charges dvgrab with the pacer thread's CPU, the delivery of its stream.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "CaptureRunTape.h"
#include "ChainModes.h"
#include "MeasuredProcess.h"
#include "TempFolder.h"

namespace bench {
namespace {

constexpr double END_SLACK_SECONDS = 2;    // capture-run runs on this long after the tape's end
constexpr size_t DV_PIPE_BLOCK = 144'000;  // one frame per write, as a frame arrives
constexpr size_t TS_PIPE_BLOCK = 188 * 32;

struct PeerRow {
    MeasuredRun run;
    double recordedSeconds = 0;
    bool exact = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printRow(const Tape& tape, const char* program, const PeerRow& row) {
    std::printf("%-10s %-12s %8.2f %8.2f %8.2f %11.1f %9.1f %9.1f %6s\n", tape.name.c_str(), program,
                row.run.userSeconds, row.run.systemSeconds, row.run.cpuSeconds(),
                row.run.cpuSeconds() / tape.seconds * 1000, row.run.peakKb / 1024.0, row.recordedSeconds,
                row.exact ? "yes" : "NO");
    std::fflush(stdout);
}

PeerRow recordWithCaptureRun(const Tape& tape, double speed, const std::string& folder) {
    const std::string recording = folder + "/capture-run" + tape.extension;
    const CaptureRunResult r =
        runCaptureRun(tape, speed, false, tape.seconds / speed + END_SLACK_SECONDS, recording, folder);
    PeerRow row{r.run};
    const SliceCheck check = checkLoopedSlice(tape, recording);
    row.recordedSeconds = static_cast<double>(check.bytes) / tape.bytesPerSecond();
    row.exact = check.exact();
    std::filesystem::remove(recording);
    return row;
}

PeerRow recordWithDvgrab(const Tape& tape, double speed, const std::string& folder) {
    const std::string base = folder + "/dvgrab-";
    const size_t block = tape.unit == 188 ? TS_PIPE_BLOCK : DV_PIPE_BLOCK;
    PeerRow row{runMeasured(
        {"dvgrab", "-f", tape.dvgrabFormat, "-size", "0", "-noavc", "-I", "-", base}, folder + "/dvgrab.log",
        [&](int fd) { writePaced(fd, tape.bytes, block, tape.bytesPerSecond() * speed); },
        std::chrono::seconds(30))};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("dvgrab-", 0) != 0) continue;
        const SliceCheck check = checkLoopedSlice(tape, entry.path().string());
        row.recordedSeconds += static_cast<double>(check.bytes) / tape.bytesPerSecond();
        row.exact = check.exact();
        std::filesystem::remove(entry.path());
    }
    return row;
}

}  // namespace

int comparePeer(const std::vector<std::string>& tapes, double speed, int repeats) {
    integration::TempFolder folder("capturechainpeer");
    std::printf(
        "capture-run vs dvgrab: the same %s tape at %gx real time, %d runs each; CPU and memory of each "
        "program's process alone\n",
        "60 s", speed, repeats);
    std::printf("%-10s %-12s %8s %8s %8s %11s %9s %9s %6s\n", "stream", "program", "user_s", "sys_s", "cpu_s",
                "cpu_ms_per_s", "peak_MB", "rec_s", "exact");
    for (const std::string& id : tapes) {
        Tape tape;
        if (const auto error = makeTape(tape, id, folder.path())) {
            std::fprintf(stderr, "capture_chain_bench: %s\n", error->c_str());
            return 1;
        }
        std::vector<double> ourCpu, peerCpu, peerDelivered, ourPeak, peerPeak;
        for (int i = 0; i < repeats; ++i) {  // alternate, so that a change of load touches both alike
            const PeerRow a = recordWithCaptureRun(tape, speed, folder.path());
            printRow(tape, "capture-run", a);
            const PeerRow b = recordWithDvgrab(tape, speed, folder.path());
            printRow(tape, "dvgrab", b);
            ourCpu.push_back(a.run.cpuSeconds());
            peerCpu.push_back(b.run.cpuSeconds());
            peerDelivered.push_back(b.run.cpuSeconds() + b.run.feederSeconds);
            ourPeak.push_back(a.run.peakKb / 1024.0);
            peerPeak.push_back(b.run.peakKb / 1024.0);
        }
        const double cpu = median(ourCpu), peerCpuSeconds = median(peerCpu);
        const double peak = median(ourPeak), peerPeakMb = median(peerPeak);
        const double peerWithDelivery = median(peerDelivered);
        std::printf(
            "%-10s median CPU capture-run %.2f s, dvgrab %.2f s: ratio %.2fx; peak memory %.1f MB vs %.1f "
            "MB: ratio %.2fx\n",
            tape.name.c_str(), cpu, peerCpuSeconds, peerCpuSeconds > 0 ? cpu / peerCpuSeconds : 0.0, peak,
            peerPeakMb, peerPeakMb > 0 ? peak / peerPeakMb : 0.0);
        std::printf(
            "%-10s with the delivery counted on both sides: dvgrab and its pacer %.2f s: ratio %.2fx\n",
            tape.name.c_str(), peerWithDelivery, peerWithDelivery > 0 ? cpu / peerWithDelivery : 0.0);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace bench
