// The value notations of streamgen's options, one for every format: choices, bytes, time codes,
// dates and times, pack modes and "N=value" jumps, each as the setter of a row of an option table
// (OptionTable.h). A refused value is one line that names the option, what it takes and the value.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DvPackBuilder.h"
#include "OptionTable.h"
#include "ParseNumber.h"

namespace streamgen::cli {

using runsupport::OptionSetter;

// Time codes count at most 30 frames a second; the stream's own rate is checked once every option
// is read.
constexpr int kMaxTimecodeRate = 30;

// The largest picture side the decoder library (and decode-run) takes.
constexpr int kMaxPictureSide = 8192;

inline std::string refusal(std::string_view option, std::string_view takes, const char* value) {
    return std::string(option) + " takes " + std::string(takes) + ", not " + value;
}

// One of the texts of `choices`, stored as its value.
template <class T>
struct Choice {
    std::string_view text;
    T value;
};

template <class Options, class T, size_t N>
OptionSetter<Options> choiceOption(std::string_view option, std::string_view takes, T Options::*member,
                                   const std::array<Choice<T>, N>& choices) {
    return [=](Options& o, const char* value, std::string& error) {
        for (const Choice<T>& choice : choices) {
            if (choice.text == value) {
                o.*member = choice.value;
                return true;
            }
        }
        error = refusal(option, takes, value);
        return false;
    };
}

// A value in a notation that parse(text, value) reads; refused with `takes` when it cannot.
template <class Options, class T, class Parse>
OptionSetter<Options> notationOption(std::string_view option, std::string_view takes, T Options::*member,
                                     Parse parse) {
    return [=](Options& o, const char* value, std::string& error) {
        T parsed{};
        if (!parse(value, parsed)) {
            error = refusal(option, takes, value);
            return false;
        }
        o.*member = parsed;
        return true;
    };
}

// A whole decimal number of digits only.
inline std::optional<int64_t> decimal(std::string_view text, int64_t high) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return plat::parseNumber<int64_t>(text, 0, high);
}

// A byte, decimal or 0xNN, as the packs' bytes are usually written.
inline bool parseByte(const char* text, std::optional<uint8_t>& byte) {
    const auto n = plat::parseNumber<int>(text, 0, 255);
    if (n) byte = static_cast<uint8_t>(*n);
    return n.has_value();
}

// Decimal fields that make up the whole text, separated by the characters of `separators` in turn:
// "10:00:05:12" read with ":::".
template <size_t N>
bool parseFields(std::string_view text, std::string_view separators, std::array<int, N>& fields) {
    for (size_t i = 0; i < N; ++i) {
        const bool last = i + 1 == N;
        const size_t end = last ? text.size() : text.find(separators[i]);
        if (end == std::string_view::npos) return false;
        const auto n = decimal(text.substr(0, end), 9999);
        if (!n) return false;
        fields[i] = static_cast<int>(*n);
        text.remove_prefix(last ? end : end + 1);
    }
    return true;
}

// HH:MM:SS:FF, a time of day.
inline bool parseTimecode(const char* text, DvTimecode& tc) {
    std::array<int, 4> f{};
    if (!parseFields(text, ":::", f)) return false;
    tc = {f[0], f[1], f[2], f[3]};
    return IsValidTimecode(tc, kMaxTimecodeRate);
}

// YYYY-MM-DDTHH:MM:SS, a date of the years 2000 to 2099 and a time of day.
inline bool parseDateTime(const char* text, DvDateTime& t) {
    std::array<int, 6> f{};
    if (!parseFields(text, "--T::", f)) return false;
    t = {f[0], f[1], f[2], f[3], f[4], f[5]};
    return IsValidDateTime(t);
}

constexpr std::array<Choice<DvPackMode>, 3> kPackModes{
    {{"value", DvPackMode::Value}, {"ones", DvPackMode::AllOnes}, {"absent", DvPackMode::Absent}}};

// A jump as it was asked for, kept to check it against the stream's length once every option is
// read.
struct JumpAsked {
    std::string_view option;
    std::string value;
    int64_t at = 0;
};

// "N=rest": a jump at frame or GOP N whose values parse(rest, jump) fills in, appended to the
// command line's `jumps`, and to its `jumpsAsked`.
template <class CommandLine, class Jump, class At, class Parse>
OptionSetter<CommandLine> jumpOption(std::string_view option, std::string takes, At Jump::*at, Parse parse) {
    return [=](CommandLine& o, const char* value, std::string& error) {
        const std::string_view text = value;
        const size_t eq = text.find('=');
        const auto n = eq == std::string_view::npos
                           ? std::nullopt
                           : decimal(text.substr(0, eq), std::numeric_limits<At>::max());
        Jump jump;
        if (!n || !parse(value + eq + 1, jump)) {
            error = refusal(option, takes, value);
            return false;
        }
        jump.*at = static_cast<At>(*n);
        o.jumps.push_back(jump);
        o.jumpsAsked.push_back({option, value, *n});
        return true;
    };
}

// The first jump at or past the stream's end: `count` `units` (frames or GOPs), as `countOption`
// gives them.
inline std::optional<std::string> jumpPastTheEnd(std::span<const JumpAsked> asked, int64_t count,
                                                 std::string_view units, std::string_view countOption) {
    for (const JumpAsked& jump : asked)
        if (jump.at >= count)
            return std::string(jump.option) + " " + jump.value + " is past the end: " + std::string(units) +
                   " run 0 to " + std::to_string(count - 1) + " (" + std::string(countOption) + " " +
                   std::to_string(count) + ")";
    return std::nullopt;
}

// The time-code and recording date/time options of the DV and transport-stream subcommands:
// --timecode, --timecode-mode, --rec, --rec-mode, --jump-timecode and --jump-rec; jumps at the
// frame or GOP `at`, named `unit` (F or G) in the refusals.
template <class CommandLine, class Jump, class At>
std::vector<runsupport::OptionRow<CommandLine>> timeOptions(At Jump::*at, std::string_view unit) {
    const std::string jumpTimecode = std::string(unit) + "=HH:MM:SS:FF";
    const std::string jumpRec = std::string(unit) + "=YYYY-MM-DDTHH:MM:SS (years 2000 to 2099)";
    return {
        {"--timecode", true,
         notationOption("--timecode", "HH:MM:SS:FF", &CommandLine::timecode, parseTimecode)},
        {"--timecode-mode", true,
         choiceOption("--timecode-mode", "value, ones or absent", &CommandLine::timecodeMode, kPackModes)},
        {"--rec", true,
         notationOption("--rec", "YYYY-MM-DDTHH:MM:SS (years 2000 to 2099)", &CommandLine::recDateTime,
                        parseDateTime)},
        {"--rec-mode", true,
         choiceOption("--rec-mode", "value, ones or absent", &CommandLine::recDateTimeMode, kPackModes)},
        {"--jump-timecode", true,
         jumpOption<CommandLine>(
             "--jump-timecode", jumpTimecode, at,
             [](const char* rest, Jump& j) { return parseTimecode(rest, j.timecode.emplace()); })},
        {"--jump-rec", true,
         jumpOption<CommandLine>(
             "--jump-rec", jumpRec, at,
             [](const char* rest, Jump& j) { return parseDateTime(rest, j.recDateTime.emplace()); })},
    };
}

}  // namespace streamgen::cli
