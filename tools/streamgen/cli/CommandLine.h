// What every streamgen subcommand reads besides its own options (--out FILE, --log LEVEL, --help),
// reading a subcommand's command line by its option table, and writing the output file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Log.h"
#include "OptionTable.h"
#include "StreamFile.h"
#include "StreamgenCommand.h"

namespace streamgen::cli {

struct CommandBasics {
    std::string out;
    std::optional<plat::LogLevel> log;  // nothing: PLAT_LOG_LEVEL, or warning
    bool help = false;
};

// Why the options read cannot be generated, or nothing: the checks that need every option.
template <class CommandLine>
using CommandCheck = std::function<std::optional<std::string>(const CommandLine&)>;

// Reads a subcommand's command line by its rows and those of CommandBasics. Returns the exit
// status when the subcommand ends here: 0 after --help (the usage on stdout), kExitUsage with the
// reason on stderr for a refused command line; nothing when the stream is to be written.
template <class CommandLine>
std::optional<int> readCommandLine(const char* command, const char* usage, int argc, char** argv,
                                   std::vector<runsupport::OptionRow<CommandLine>> rows, CommandLine& o,
                                   const CommandCheck<CommandLine>& check = {}) {
    rows.insert(rows.end(), {
                                {"--help", false, runsupport::flagOption(&CommandBasics::help)},
                                {"-h", false, runsupport::flagOption(&CommandBasics::help)},
                                {"--out", true, runsupport::pathOption("--out", &CommandBasics::out)},
                                {"--log", true, runsupport::logLevelOption(&CommandBasics::log)},
                            });
    std::string error;
    if (runsupport::parseOptionTable<CommandLine>(argc, argv, rows, o, error)) {
        if (o.help) {
            std::fputs(usage, stdout);
            return kExitWritten;
        }
        if (o.out.empty())
            error = "--out FILE is needed (see --help)";
        else if (check)
            error = check(o).value_or("");
    }
    if (!error.empty()) {
        std::fprintf(stderr, "streamgen %s: %s\n", command, error.c_str());
        return kExitUsage;
    }
    if (o.log) plat::setLogLevel(*o.log);
    return std::nullopt;
}

// The exit status after writing the output: 0, or kExitFault with the reason on stderr.
inline int reportWritten(const char* command, bool written, const std::string& error) {
    if (written) return kExitWritten;
    std::fprintf(stderr, "streamgen %s: %s\n", command, error.c_str());
    return kExitFault;
}

// Writes a whole generated stream to out; the exit status as reportWritten gives it.
inline int writeStream(const char* command, const std::string& out, std::span<const uint8_t> bytes) {
    std::string error;
    return reportWritten(command, WriteStreamFile(out, bytes, &error), error);
}

}  // namespace streamgen::cli
