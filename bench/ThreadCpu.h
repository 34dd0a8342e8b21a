// A process's CPU time by thread, read from /proc/<pid>/stat and /proc/<pid>/task/*/stat: what its
// start cost apart from what its steady state costs, and the steady state's share of each thread.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace bench {

// The process's CPU (user + system) at one moment.
struct ProcessCpuSnapshot {
    double atSeconds = 0;       // since the process started
    double processSeconds = 0;  // every thread's, those that ended included
    struct Thread {
        std::string name;  // "main" for the process's first thread, else the thread's own name
        double seconds = 0;
    };
    std::map<pid_t, Thread> threads;  // the live threads, by thread id
};

// False when the process is gone (or was never there).
bool readProcessCpu(pid_t pid, double atSeconds, ProcessCpuSnapshot& out);

// The CPU between two snapshots of one process.
struct SteadyCpu {
    double fromSeconds = 0;
    double toSeconds = 0;
    double startupSeconds = 0;  // CPU before the window: loading, making buffers, the first pictures
    double processSeconds = 0;  // CPU in the window
    // CPU in the window of the threads `last` holds, by name (threads of one name summed).
    std::map<std::string, double> byThreadName;
    double endedSeconds = 0;  // CPU in the window that no thread of `last` accounts for
    double wallSeconds() const { return toSeconds - fromSeconds; }
    bool measured() const { return wallSeconds() > 0; }
};

SteadyCpu steadyCpuBetween(const ProcessCpuSnapshot& first, const ProcessCpuSnapshot& last);

}  // namespace bench
