// Registry of streamgen's subcommands ("streamgen dv ...", "streamgen ts ...").
#pragma once

#include <map>
#include <string>

namespace streamgen {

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
