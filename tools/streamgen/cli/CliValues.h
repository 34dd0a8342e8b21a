// Option values shared by streamgen's subcommands: numbers, time codes, dates and times, pack
// modes and "N=value" jumps, in one notation for every format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "DvStreamGenerator.h"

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

// A whole number in C notation (decimal, 0x hex).
inline bool parseNumber(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return end != text && *end == '\0';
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

// What an option handler made of its value.
enum class Taken { Yes, BadValue, Unknown };

// The option loop of a subcommand: --help prints the usage, "--out FILE" names the output,
// flag(name) takes an option without a value (false: no such flag) and option(name, value) one
// with a value. Returns the exit code when the subcommand ends here (help, usage or value errors),
// else nothing, with out set.
template <class Flag, class Option>
std::optional<int> parseOptions(const char* command, const char* usage, int argc, char** argv,
                                std::string& out, Flag&& flag, Option&& option) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (flag(arg)) continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "streamgen %s: %s needs a value\n%s", command, arg.c_str(), usage);
            return 2;
        }
        const char* value = argv[++i];
        const Taken taken = arg == "--out" ? (out = value, Taken::Yes) : option(arg, value);
        if (taken == Taken::Unknown) {
            std::fprintf(stderr, "streamgen %s: unknown option %s\n%s", command, arg.c_str(), usage);
            return 2;
        }
        if (taken == Taken::BadValue) {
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

}  // namespace streamgen::cli
