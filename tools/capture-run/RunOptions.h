// capture-run's command line: the options, their defaults, and the help text that explains them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Log.h"
#include "SharedTypes.h"

namespace capturerun {

struct RunOptions {
    std::string sim;
    std::string devicePath;
    bool list = false;
    int mask = STREAMMASK_MPEG2TS | STREAMMASK_DV;
    std::string record;
    std::string autoSplit;
    std::string extension;
    std::optional<double> manualSplitAt;
    std::optional<double> removeAt;
    double seconds = 5;
    std::optional<uint64_t> freeSpaceLimit;
    bool verbose = false;
    std::optional<plat::LogLevel> logLevel;  // nothing: PLAT_LOG_LEVEL, or warning
    bool help = false;
};

// Fills `options` from argv; false with `error` (one line naming the option and the value) for an
// unknown option, a missing or bad value, or options that exclude each other.
bool parseRunOptions(int argc, char** argv, RunOptions& options, std::string& error);

// What --help prints.
const char* runHelpText();

}  // namespace capturerun
