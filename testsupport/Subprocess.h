// Runs a program to its end within a time bound and keeps what it wrote to its standard output
// (and, when asked, to its standard error); it can also signal the program once its output shows
// it reached a given point.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // -1: it did not end by itself within the bound (it was killed) or did not start
    std::string output;
    std::string errors;  // standard error, when kept
    // How long the program's threads were ready to run but waited for a processor, all together:
    // what a busy machine kept from it while it ran. Tests whose point is timing measure against it,
    // not against the wall clock alone. The kernel's run delay of each thread, sampled while the
    // program runs (a thread's last few milliseconds before it ended may be missed); zero where the
    // kernel does not tell.
    std::chrono::nanoseconds waitedForProcessor{0};
    // The same for the one thread that waited longest: a bound for a stall of one thread's work (a
    // gap in the sound one thread renders), which the sum over a dozen threads would far exceed.
    std::chrono::nanoseconds longestThreadWait{0};
    // From the program's start until it was seen to end (or was killed) by the wall clock.
    std::chrono::steady_clock::duration ran{0};
};

struct ProcessOptions {
    bool keepErrors = false;  // false: standard error goes to ours
    // Asked with the output so far after each read; the first time it holds, `atSignal` runs (when
    // set) and `signal` is sent (0: none).
    std::function<bool(const std::string& output)> signalWhen;
    int signal = SIGTERM;
    std::function<void()> atSignal;
    // Asked likewise; the first time it holds, the reading end of the program's standard output is
    // closed, as `program | head` closes it.
    std::function<bool(const std::string& output)> closeOutputWhen;
    // When set, the signal is sent a second time this long after the first (Ctrl-C pressed
    // twice, or a signal to a whole process group).
    std::optional<std::chrono::microseconds> repeatAfter;
};

// argv[0] is the program's path.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         const ProcessOptions& options = {});

// What a shell command line writes to its standard output (empty when it fails to start).
std::string shellOutput(const std::string& command,
                        std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace testsupport
