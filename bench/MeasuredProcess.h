// Runs a program as a child of its own and measures what it cost: CPU time (user and system) from
// wait4's resource usage and peak resident memory from the child's own address space, so the figures
// are the child's alone.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ThreadCpu.h"

namespace bench {

// The child's anonymous resident memory (RssAnon: heap, stacks, buffers; no mapped files) at a time.
struct MemorySample {
    double seconds = 0;  // since the start
    long anonKb = 0;
};

struct MeasuredRun {
    int exitCode = -1;  // -1: it did not start, did not end by itself within the bound, or was signalled
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;
    long peakKb = 0;                      // VmHWM
    std::vector<MemorySample> anonTrace;  // about once a second
    // CPU time of this program's thread that fed the child's standard input: the delivery of the
    // stream, which for capture-run the simulated device inside the child pays.
    double feederSeconds = 0;
    // The child's CPU from /proc, read a few times a second: its start (up to the first reading at
    // or after the steady state's start) apart from the steady state (up to the last reading before
    // its end), by thread.
    SteadyCpu steady;
    double cpuSeconds() const { return userSeconds + systemSeconds; }
};

// Writes the child's standard input; returns when it has written all it means to (the pipe is then
// closed, which the child sees as the end of its input).
using InputFeeder = std::function<void(int fd)>;

// argv[0] is the program (searched in PATH); standard output and error go to `outputPath`. Without a
// feeder the child's standard input is /dev/null. A child still running `bound` after the feeder
// returned is killed. The steady state is taken from `steadyFrom` to `steadyUntil` after the child's
// start (or to its end).
MeasuredRun runMeasured(const std::vector<std::string>& argv, const std::string& outputPath,
                        const InputFeeder& feed, std::chrono::milliseconds bound,
                        std::chrono::milliseconds steadyFrom = std::chrono::seconds(5),
                        std::chrono::milliseconds steadyUntil = std::chrono::milliseconds::max());

// Writes `bytes` to `fd` in blocks of `block` bytes at `bytesPerSecond`, each block no earlier than
// its time on that schedule (a pacer as a device's bus would be). False when the reader went away.
bool writePaced(int fd, const std::vector<char>& bytes, size_t block, double bytesPerSecond);

}  // namespace bench
