// Registry of streamgen's subcommands ("streamgen dv ...", "streamgen ts ...").
#pragma once

#include <map>
#include <string>

namespace streamgen {

// The exit status of streamgen and each subcommand.
constexpr int kExitWritten = 0;  // the stream was written, or --help
constexpr int kExitFault = 1;    // the stream could not be generated or written
constexpr int kExitUsage = 2;    // a refused command line: an unknown command or option, a bad value

using CommandMain = int (*)(int argc, char** argv);  // argv[0] is the subcommand name

struct CommandInfo {
    CommandMain run;
    const char* summary;
};

inline std::map<std::string, CommandInfo>& commands() {
    static std::map<std::string, CommandInfo> table;
    return table;
}

struct RegisterCommand {
    RegisterCommand(const char* name, CommandMain run, const char* summary) {
        commands()[name] = {run, summary};
    }
};

}  // namespace streamgen
