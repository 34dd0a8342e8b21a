// Small helpers the whole-program benchmarks share: where their own executable lies (the programs
// they run are built beside it), the median of a set of figures, comma-separated option lists, and
// the table of what each run cost.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MeasuredProcess.h"

namespace bench {

inline std::string programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

// The table's head and one row: a run's CPU time, also per second of stream, its peak memory and
// its wall time.
inline void printCostHeader() {
    std::printf("%-10s %-14s %8s %8s %8s %11s %9s %8s  %s\n", "stream", "program", "user_s", "sys_s", "cpu_s",
                "cpu_ms_per_s", "peak_MB", "wall_s", "note");
}

inline void printCostRow(const std::string& stream, const char* program, const MeasuredRun& run,
                         double streamSeconds, const std::string& note) {
    std::printf("%-10s %-14s %8.2f %8.2f %8.2f %11.1f %9.1f %8.1f  %s\n", stream.c_str(), program,
                run.userSeconds, run.systemSeconds, run.cpuSeconds(), run.cpuSeconds() / streamSeconds * 1000,
                run.peakKb / 1024.0, run.wallSeconds, note.c_str());
    std::fflush(stdout);
}

}  // namespace bench
