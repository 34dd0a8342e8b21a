// capture-run's options (see RunOptions.h): one table row per option, every number strict.
#include "RunOptions.h"

#include <functional>
#include <limits>
#include <string_view>

#include "ParseNumber.h"

namespace capturerun {
namespace {

// One year: enough for any run, small enough that the end time cannot overflow.
constexpr double MAX_SECONDS = 365.0 * 24 * 3600;

using Setter = std::function<bool(RunOptions&, const char* value, std::string& error)>;

struct OptionRow {
    std::string_view name;
    bool takesValue;
    Setter set;
};

Setter text(std::string RunOptions::*member) {
    return [member](RunOptions& o, const char* value, std::string&) {
        o.*member = value;
        return true;
    };
}

template <class T, class Member>
Setter number(std::string_view name, Member RunOptions::*member, T low, T high) {
    return [=](RunOptions& o, const char* value, std::string& error) {
        const auto parsed = plat::parseNumber<T>(value, low, high);
        if (!parsed) error = plat::numberRefusal("", name, value, low, high);
        else o.*member = *parsed;
        return parsed.has_value();
    };
}

Setter flag(bool RunOptions::*member) {
    return [member](RunOptions& o, const char*, std::string&) { return o.*member = true; };
}

const OptionRow OPTIONS[] = {
    {"--help", false, flag(&RunOptions::help)},
    {"-h", false, flag(&RunOptions::help)},
    {"--list", false, flag(&RunOptions::list)},
    {"--verbose", false, flag(&RunOptions::verbose)},
    {"--sim", true, text(&RunOptions::sim)},
    {"--device-path", true, text(&RunOptions::devicePath)},
    {"--mask", true, number<int>("--mask", &RunOptions::mask, 1, 15)},
    {"--record", true, text(&RunOptions::record)},
    {"--auto-split", true, text(&RunOptions::autoSplit)},
    {"--extension", true, text(&RunOptions::extension)},
    {"--manual-split-at", true, number("--manual-split-at", &RunOptions::manualSplitAt, 0.0, MAX_SECONDS)},
    {"--remove-at", true, number("--remove-at", &RunOptions::removeAt, 0.0, MAX_SECONDS)},
    {"--seconds", true, number("--seconds", &RunOptions::seconds, 0.0, MAX_SECONDS)},
    {"--free-space-limit", true,
     number<uint64_t>("--free-space-limit", &RunOptions::freeSpaceLimit, 0, std::numeric_limits<uint64_t>::max())},
    {"--log", true,
     [](RunOptions& o, const char* value, std::string& error) {
         const auto level = plat::logLevelByName(value);
         if (!level) error = std::string("--log takes error, warning, info or debug, not ") + value;
         else o.logLevel = *level;
         return level.has_value();
     }},
};

}  // namespace

bool parseRunOptions(int argc, char** argv, RunOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : OPTIONS)
            if (candidate.name == arg) row = &candidate;
        if (!row) {
            error = "unknown option " + std::string(arg) + " (see --help)";
            return false;
        }
        if (row->takesValue && i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        if (!row->set(options, row->takesValue ? argv[++i] : nullptr, error)) return false;
    }
    if (!options.record.empty() && !options.autoSplit.empty()) {
        error = "--record and --auto-split exclude each other";
        return false;
    }
    return true;
}

const char* runHelpText() {
    return "usage: capture-run [options]\n"
           "Drives the capture library headless as the program does: opens a video device, records,\n"
           "and prints every message the library sends, one line each.\n"
           "\n"
           "  --sim FILE               the simulated devices' INI file (default: $PIVREX_SIM; without\n"
           "                           either, no simulated device)\n"
           "  --list                   list the devices (name, bus, kind, path) and exit\n"
           "  --device-path PATH       the video device to open, by its path as --list shows it\n"
           "                           (default: the first video device)\n"
           "  --mask N                 the stream kinds to accept, a sum of 1 MPEG-2 TS (HDV), 2 DV,\n"
           "                           4 uncompressed 4:2:2, 8 Motion-JPEG (default 3)\n"
           "  --record PATH            record one file; PATH is absolute (starts with /); a trailing /\n"
           "                           names a folder, where the file is named by the time it starts\n"
           "                           (default: no recording)\n"
           "  --auto-split BASE        record files split automatically, named BASE0000.dv, ...;\n"
           "                           absolute, a trailing / names a folder (excludes --record)\n"
           "  --extension EXT          the recording's file extension, e.g. mov (default: by stream)\n"
           "  --manual-split-at SECS   start the next file at that second (default: never)\n"
           "  --remove-at SECS         take the open simulated device off the bus at that second\n"
           "                           (default: never)\n"
           "  --seconds N              run that many seconds, then end the recording (default 5)\n"
           "  --free-space-limit BYTES stop recording when less is free on the recording's disk\n"
           "                           (default 10000000000, 10 GB)\n"
           "  --verbose                print the raw message lines only (status <code> <value>,\n"
           "                           timecode <hex>, text <code> <text>, device <event> <path>);\n"
           "                           without it each line ends with the message's name in words\n"
           "  --log LEVEL              what the platform log prints to stderr: error, warning, info\n"
           "                           or debug (default warning)\n"
           "  --help                   this text\n"
           "\n"
           "Ctrl-C or SIGTERM ends the recording as the time limit does. Exit status: 0 when the\n"
           "recording (if asked for) was made and ended by the user, the time limit or the deck;\n"
           "1 when it could not start or ended with a fault (stream error, free space below the\n"
           "limit, device removed), or the library could not be loaded; 2 for bad options, a refused\n"
           "simulator file or an unknown device path. The last line on stderr sums the run up.\n";
}

}  // namespace capturerun
