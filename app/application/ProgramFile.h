// Where the running program file is: its folder (ending in '/') and its file name.
#pragma once

#include <string>

namespace app {

struct ProgramFile {
    std::string folder;  // ends in '/'
    std::string name;
};

// From /proc/self/exe; falls back to argv0 when that cannot be read.
ProgramFile runningProgramFile(const char* argv0);

}  // namespace app
