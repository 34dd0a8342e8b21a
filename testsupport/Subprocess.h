// Runs a program to its end within a time bound and keeps what it wrote to its standard output.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // -1: it did not end by itself within the bound (it was killed) or did not start
    std::string output;
};

// argv[0] is the program's path. Standard error goes to ours.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds bound);

// What a shell command line writes to its standard output (empty when it fails to start).
std::string shellOutput(const std::string& command,
                        std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace testsupport
