// Option values shared by streamgen's subcommands: numbers, time codes, dates and times, pack
// modes and "N=value" jumps, in one notation for every format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DvStreamGenerator.h"

namespace streamgen::cli {

// HH:MM:SS:FF
inline bool parseTimecode(const char* text, DvTimecode& tc) {
    return std::sscanf(text, "%d:%d:%d:%d", &tc.hours, &tc.minutes, &tc.seconds, &tc.frames) == 4;
}

// YYYY-MM-DDTHH:MM:SS
inline bool parseDateTime(const char* text, DvDateTime& t) {
    return std::sscanf(text, "%d-%d-%dT%d:%d:%d", &t.year, &t.month, &t.day, &t.hours, &t.minutes, &t.seconds) == 6;
}

// value | ones | absent
inline bool parseMode(const char* text, DvPackMode& mode) {
    if (std::strcmp(text, "value") == 0) mode = DvPackMode::Value;
    else if (std::strcmp(text, "ones") == 0) mode = DvPackMode::AllOnes;
    else if (std::strcmp(text, "absent") == 0) mode = DvPackMode::Absent;
    else return false;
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

}  // namespace streamgen::cli
