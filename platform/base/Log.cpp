// The process-wide logger: one line per call on stderr, "[component] level: text".
#include "Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {

struct NamedLevel {
    std::string_view name;
    LogLevel level;
};

// Names are matched exactly, case included. "warning" and "warn" both give Warn.
constexpr NamedLevel LEVELS[] = {{"error", LogLevel::Error},
                                 {"warning", LogLevel::Warn},
                                 {"warn", LogLevel::Warn},
                                 {"info", LogLevel::Info},
                                 {"debug", LogLevel::Debug}};

// Indexed by the level's value, so the order must follow LogLevel. Warn prints as "warn".
constexpr const char* LEVEL_NAMES[] = {"error", "warn", "info", "debug"};

LogLevel levelFromEnvironment() {
    const char* value = std::getenv("PLAT_LOG_LEVEL");
    return value ? logLevelByName(value).value_or(LogLevel::Warn) : LogLevel::Warn;
}

// The environment is read once, at the first use of the threshold; an unset or unknown value gives
// Warn. A later setLogLevel overrides it.
std::atomic<int>& threshold() {
    static std::atomic<int> level{static_cast<int>(levelFromEnvironment())};
    return level;
}

std::atomic<LogObserver> g_Observer{nullptr};

}  // namespace

void setLogObserver(LogObserver observer) { g_Observer.store(observer); }

std::optional<LogLevel> logLevelByName(std::string_view name) {
    for (const auto& row : LEVELS)
        if (row.name == name) return row.level;
    return std::nullopt;
}

void setLogLevel(LogLevel level) { threshold().store(static_cast<int>(level)); }

void log(LogLevel level, const char* component, const char* format, ...) {
    const LogObserver observer = g_Observer.load();
    // Lower values are more severe, so a message prints when its level is at or below the
    // threshold.
    const bool printed = static_cast<int>(level) <= threshold().load(std::memory_order_relaxed);
    // Formatting is skipped when nobody would see the text.
    if (!printed && !observer) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (observer) observer(level, component, text);
    if (!printed) return;
    // One fprintf per line so lines of different threads do not interleave.
    std::fprintf(stderr, "[%s] %s: %s\n", component ? component : "?", LEVEL_NAMES[static_cast<int>(level)],
                 text);
}

}  // namespace plat
