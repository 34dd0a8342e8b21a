// Runs a program to its end within a time bound and keeps what it wrote to its standard output.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace integration {

struct ProcessResult {
    int exitCode = -1;  // -1: it did not end by itself within the bound (it was killed) or did not start
    std::string output;
};

// argv[0] is the program's path. Standard error goes to ours.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds bound);

}  // namespace integration
