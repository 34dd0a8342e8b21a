// capture-run's options (see RunOptions.h): one table row per option, every number strict.
#include "RunOptions.h"

#include <limits>

#include "OptionTable.h"

namespace capturerun {
namespace {

// One year: enough for any run, small enough that the end time cannot overflow.
constexpr double MAX_SECONDS = 365.0 * 24 * 3600;

using runsupport::flagOption;
using runsupport::numberOption;
using runsupport::textOption;

// Each row names an option, whether a value follows it and how that value is read into RunOptions;
// --help and -h set the same field. --mask accepts 1 to 15, every sum of the four stream bits the
// help lists (1+2+4+8 = 15); the time options run from 0 to MAX_SECONDS, 31,536,000 s;
// --free-space-limit takes any uint64, so 0 is accepted.
const runsupport::OptionRow<RunOptions> OPTIONS[] = {
    {"--help", false, flagOption(&RunOptions::help)},
    {"-h", false, flagOption(&RunOptions::help)},
    {"--list", false, flagOption(&RunOptions::list)},
    {"--verbose", false, flagOption(&RunOptions::verbose)},
    {"--sim", true, textOption(&RunOptions::sim)},
    {"--device-path", true, textOption(&RunOptions::devicePath)},
    {"--mask", true, numberOption<int>("--mask", &RunOptions::mask, 1, 15)},
    {"--record", true, runsupport::pathOption("--record", &RunOptions::record)},
    {"--auto-split", true, runsupport::pathOption("--auto-split", &RunOptions::autoSplit)},
    {"--extension", true, textOption(&RunOptions::extension)},
    {"--manual-split-at", true,
     numberOption("--manual-split-at", &RunOptions::manualSplitAt, 0.0, MAX_SECONDS)},
    {"--remove-at", true, numberOption("--remove-at", &RunOptions::removeAt, 0.0, MAX_SECONDS)},
    {"--seconds", true, numberOption("--seconds", &RunOptions::seconds, 0.0, MAX_SECONDS)},
    {"--free-space-limit", true,
     numberOption<uint64_t>("--free-space-limit", &RunOptions::freeSpaceLimit, 0,
                            std::numeric_limits<uint64_t>::max())},
    {"--log", true, runsupport::logLevelOption(&RunOptions::logLevel)},
};

}  // namespace

bool parseRunOptions(int argc, char** argv, RunOptions& options, std::string& error) {
    // The table reads every option first; when it fails, `error` carries its message and the check
    // below is not reached.
    if (!runsupport::parseOptionTable<RunOptions>(argc, argv, OPTIONS, options, error)) return false;
    // Each row sets only its own field, so the exclusion of --record and --auto-split is checked
    // here once all options are read; giving both fails even when each path alone is valid.
    if (!options.record.empty() && !options.autoSplit.empty()) {
        error = "--record and --auto-split exclude each other";
        return false;
    }
    return true;
}

// Returns a string literal with static storage, so the caller may keep the pointer and frees
// nothing.
const char* runHelpText() {
    // The defaults written here must move together with the code that applies them: the mask
    // default 3 is the MPEG-2 TS and DV bits, as in OpenOptions, and 10000000000 bytes is
    // kDefaultFreeSpaceLimit, which open() uses when no limit is given.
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
           "Ctrl-C or SIGTERM ends the recording as the time limit does; a second one while it\n"
           "closes only says that it is still closing. A reader of the output that goes away\n"
           "(capture-run ... | head) ends nothing: the lines are lost, the recording goes on.\n"
           "Exit status: 0 when the recording (if asked for) was made and ended by the user, the\n"
           "time limit or the deck; 1 when it could not start, ended with a fault (stream error,\n"
           "write error, a recording file deleted alone or with its folder, free space below the\n"
           "limit, device removed), wrote no file, a file it wrote is gone at the end, or the\n"
           "library could not be loaded; 2 for bad options (numbers are decimal), a refused\n"
           "simulator file or an unknown device path. The last line on stderr sums the run up:\n"
           "the files with their bytes and frames (a file no longer there is named as gone, with\n"
           "none), and why the recording ended.\n";
}

}  // namespace capturerun
