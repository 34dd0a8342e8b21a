// Options and output shared by streamgen's subcommands: numbers, time codes, dates and times, pack
// modes and "N=value" jumps in one notation for every format, the option loop over a
// subcommand's table of options, and writing the output file.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DvPackBuilder.h"
#include "Log.h"
#include "ParseNumber.h"
#include "StreamFile.h"

namespace streamgen::cli {

// HH:MM:SS:FF
inline bool parseTimecode(const char* text, DvTimecode& tc) {
    return std::sscanf(text, "%d:%d:%d:%d", &tc.hours, &tc.minutes, &tc.seconds, &tc.frames) == 4;
}

// YYYY-MM-DDTHH:MM:SS
inline bool parseDateTime(const char* text, DvDateTime& t) {
    return std::sscanf(text, "%d-%d-%dT%d:%d:%d", &t.year, &t.month, &t.day, &t.hours, &t.minutes,
                       &t.seconds) == 6;
}

// value | ones | absent
inline bool parseMode(const char* text, DvPackMode& mode) {
    if (std::strcmp(text, "value") == 0)
        mode = DvPackMode::Value;
    else if (std::strcmp(text, "ones") == 0)
        mode = DvPackMode::AllOnes;
    else if (std::strcmp(text, "absent") == 0)
        mode = DvPackMode::Absent;
    else
        return false;
    return true;
}

// A whole number, decimal or 0x hex, and nothing else (see ParseNumber.h).
inline bool parseNumber(const char* text, long long& value) {
    const auto parsed = plat::parseNumber<long long>(text, LLONG_MIN, LLONG_MAX);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

// "N=rest": the non-negative number N and a pointer to rest.
inline bool splitJump(const char* text, int64_t& n, const char*& rest) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return false;
    long long v = 0;
    if (!parseNumber(std::string(text, eq).c_str(), v) || v < 0) return false;
    n = v;
    rest = eq + 1;
    return true;
}

// A subcommand's options: flags (no value) and options with a value, whose handler says whether
// the value was good.
using Flags = std::map<std::string, std::function<void()>>;
using ValueHandler = std::function<bool(const char*)>;
using ValueOptions = std::map<std::string, ValueHandler>;

// A whole number within [low, high], handed to set.
template <class Set>
ValueHandler numberIn(long long low, long long high, Set set) {
    return [=](const char* value) {
        const auto n = plat::parseNumber<long long>(value, low, high);
        if (n) set(*n);
        return n.has_value();
    };
}

// "N=rest": a jump at N (a frame or a GOP, stored in the jump's member `at`) whose values
// parse(rest, jump) fills in, appended to jumps.
template <class Jump, class At, class Parse>
ValueHandler jumpAt(std::vector<Jump>& jumps, At Jump::*at, Parse parse) {
    return [&jumps, at, parse](const char* value) {
        int64_t n = 0;
        const char* rest = nullptr;
        if (!splitJump(value, n, rest) || n > std::numeric_limits<At>::max()) return false;
        Jump jump;
        jump.*at = static_cast<At>(n);
        if (!parse(rest, jump)) return false;
        jumps.push_back(jump);
        return true;
    };
}

// The time-code and recording date/time options of the DV and transport-stream subcommands:
// --timecode, --timecode-mode, --rec, --rec-mode, --jump-timecode and --jump-rec.
template <class StreamOptions, class Jump, class At>
void addTimeOptions(ValueOptions& table, StreamOptions& o, At Jump::*at) {
    table["--timecode"] = [&o](const char* v) { return parseTimecode(v, o.timecode); };
    table["--timecode-mode"] = [&o](const char* v) { return parseMode(v, o.timecodeMode); };
    table["--rec"] = [&o](const char* v) { return parseDateTime(v, o.recDateTime); };
    table["--rec-mode"] = [&o](const char* v) { return parseMode(v, o.recDateTimeMode); };
    table["--jump-timecode"] = jumpAt(
        o.jumps, at, [](const char* rest, Jump& j) { return parseTimecode(rest, j.timecode.emplace()); });
    table["--jump-rec"] = jumpAt(
        o.jumps, at, [](const char* rest, Jump& j) { return parseDateTime(rest, j.recDateTime.emplace()); });
}

// The option loop of a subcommand: --help prints the usage, "--out FILE" names the output,
// "--log LEVEL" sets what the platform logger prints to stderr (default warning), then
// the flags and options of the tables. Returns the exit code when the subcommand ends here (help,
// usage or value errors), else nothing, with out set.
inline std::optional<int> parseOptions(const char* command, const char* usage, int argc, char** argv,
                                       std::string& out, const Flags& flags, const ValueOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (const auto flag = flags.find(arg); flag != flags.end()) {
            flag->second();
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "streamgen %s: %s needs a value\n%s", command, arg.c_str(), usage);
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--out") {
            out = value;
            continue;
        }
        if (arg == "--log") {
            const auto level = plat::logLevelByName(value);
            if (!level) {
                std::fprintf(stderr, "streamgen %s: --log takes error, warning, info or debug, not %s\n",
                             command, value);
                return 2;
            }
            plat::setLogLevel(*level);
            continue;
        }
        const auto option = options.find(arg);
        if (option == options.end()) {
            std::fprintf(stderr, "streamgen %s: unknown option %s\n%s", command, arg.c_str(), usage);
            return 2;
        }
        if (!option->second(value)) {
            std::fprintf(stderr, "streamgen %s: bad value for %s: %s\n", command, arg.c_str(), value);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    return std::nullopt;
}

// The exit code after writing the output: 0, or 1 with the reason on stderr.
inline int reportWritten(const char* command, bool written, const std::string& error) {
    if (written) return 0;
    std::fprintf(stderr, "streamgen %s: %s\n", command, error.c_str());
    return 1;
}

// Writes a whole generated stream to out; the exit code as reportWritten gives it.
inline int writeStream(const char* command, const std::string& out, std::span<const uint8_t> bytes) {
    std::string error;
    return reportWritten(command, WriteStreamFile(out, bytes, &error), error);
}

}  // namespace streamgen::cli
