// A command line read by a table of options, one row per option: its name, whether it takes a
// value, and how the value is stored. Numbers are strict (see ParseNumber.h); a refusal is one line
// that names the option and the value.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Log.h"
#include "ParseNumber.h"

namespace runsupport {

template <class Options>
using OptionSetter = std::function<bool(Options&, const char* value, std::string& error)>;

template <class Options>
struct OptionRow {
    std::string_view name;
    bool takesValue;
    OptionSetter<Options> set;
};

template <class Options, class Text>
OptionSetter<Options> textOption(Text Options::*member) {
    return [member](Options& o, const char* value, std::string&) {
        o.*member = value;
        return true;
    };
}

// A text that may not be empty, such as a path.
template <class Options, class Text>
OptionSetter<Options> pathOption(std::string_view name, Text Options::*member) {
    return [=](Options& o, const char* value, std::string& error) {
        if (*value == '\0') {
            error = std::string(name) + " needs a path, not an empty text";
            return false;
        }
        o.*member = value;
        return true;
    };
}

// The member may be a plain number or an optional one. Command lines take decimal numbers only,
// as every option's help gives them.
template <class T, class Options, class Member>
OptionSetter<Options> numberOption(std::string_view name, Member Options::*member, T low, T high) {
    return [=](Options& o, const char* value, std::string& error) {
        const std::string_view text(value);
        const bool hex =
            text.find("0x") != std::string_view::npos || text.find("0X") != std::string_view::npos;
        const auto parsed = hex ? std::nullopt : plat::parseNumber<T>(value, low, high);
        if (!parsed)
            error = plat::numberRefusal("", name, value, low, high);
        else
            o.*member = *parsed;
        return parsed.has_value();
    };
}

template <class Options>
OptionSetter<Options> flagOption(bool Options::*member) {
    return [member](Options& o, const char*, std::string&) { return o.*member = true; };
}

// --log LEVEL: what the platform log prints to stderr.
template <class Options>
OptionSetter<Options> logLevelOption(std::optional<plat::LogLevel> Options::*member) {
    return [member](Options& o, const char* value, std::string& error) {
        const auto level = plat::logLevelByName(value);
        if (!level)
            error = std::string("--log takes error, warning, info or debug, not ") + value;
        else
            o.*member = *level;
        return level.has_value();
    };
}

// Fills `options` from argv by the table. An argument that does not start with '-' goes to
// `positional`; without one, it is refused as an unexpected word (saying so when it follows an
// option that takes no value). False with `error` set at the first refusal.
template <class Options>
bool parseOptionTable(int argc, char** argv, std::span<const OptionRow<Options>> rows, Options& options,
                      std::string& error, const OptionSetter<Options>& positional = {}) {
    const OptionRow<Options>* last = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with('-')) {
            if (!positional) {
                error = "unexpected word " + std::string(arg);
                if (last && !last->takesValue) error += ": " + std::string(last->name) + " takes no value";
                error += " (see --help)";
                return false;
            }
            if (!positional(options, argv[i], error)) return false;
            last = nullptr;
            continue;
        }
        last = nullptr;
        for (const OptionRow<Options>& candidate : rows)
            if (candidate.name == arg) last = &candidate;
        if (!last) {
            error = "unknown option " + std::string(arg) + " (see --help)";
            return false;
        }
        if (last->takesValue && i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        if (!last->set(options, last->takesValue ? argv[++i] : nullptr, error)) return false;
    }
    return true;
}

}  // namespace runsupport
