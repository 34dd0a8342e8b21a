// Per-thread CPU from /proc (see ThreadCpu.h).
#include "ThreadCpu.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace bench {
namespace {

// A stat line: "tid (name) state ..."; the name may hold spaces and parentheses, so it ends at the
// last ')'. The state is the 3rd field; utime and stime are the 14th and 15th, the 12th and 13th after
// the name.
bool parseStat(const std::string& path, std::string& name, double& seconds, char* state = nullptr) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 0 && state) *state = field[0];
        if (i == 11) utime = std::stoull(field);
        if (i == 12) stime = std::stoull(field);
    }
    if (!fields) return false;
    seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

}  // namespace

bool readProcessCpu(pid_t pid, double atSeconds, ProcessCpuSnapshot& out) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::string name;
    out = {};
    out.atSeconds = atSeconds;
    char state = 0;
    // An ending process's threads are going or gone: its reading would count none of them.
    if (!parseStat(folder + "/stat", name, out.processSeconds, &state) || state == 'Z' || state == 'X')
        return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/task", error)) {
        ProcessCpuSnapshot::Thread thread;
        if (!parseStat(entry.path().string() + "/stat", thread.name, thread.seconds)) continue;  // it ended
        const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        if (tid == pid) thread.name = "main";
        out.threads[tid] = thread;
    }
    return !error;
}

SteadyCpu steadyCpuBetween(const ProcessCpuSnapshot& first, const ProcessCpuSnapshot& last) {
    SteadyCpu cpu;
    cpu.fromSeconds = first.atSeconds;
    cpu.toSeconds = last.atSeconds;
    cpu.startupSeconds = first.processSeconds;
    cpu.processSeconds = last.processSeconds - first.processSeconds;
    for (const auto& [tid, thread] : last.threads) {
        const auto before = first.threads.find(tid);
        // A thread started within the window counts from nothing.
        const double start = before == first.threads.end() ? 0 : before->second.seconds;
        cpu.byThreadName[thread.name] += thread.seconds - start;
    }
    const double live = std::accumulate(cpu.byThreadName.begin(), cpu.byThreadName.end(), 0.0,
                                        [](double sum, const auto& named) { return sum + named.second; });
    cpu.endedSeconds = std::max(0.0, cpu.processSeconds - live);
    return cpu;
}

}  // namespace bench
