// The process-wide logger: one line per call on stderr, "[component] level: text".
#include "Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

LogLevel levelFromEnvironment() {
    const char* value = std::getenv("PLAT_LOG_LEVEL");
    if (!value) return LogLevel::Warn;
    if (std::strcmp(value, "error") == 0) return LogLevel::Error;
    if (std::strcmp(value, "info") == 0) return LogLevel::Info;
    if (std::strcmp(value, "debug") == 0) return LogLevel::Debug;
    return LogLevel::Warn;
}

constexpr const char* LEVEL_NAMES[] = {"error", "warn", "info", "debug"};

}  // namespace

void log(LogLevel level, const char* component, const char* format, ...) {
    static const LogLevel threshold = levelFromEnvironment();
    if (level > threshold) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One fprintf per line so lines of different threads do not interleave.
    std::fprintf(stderr, "[%s] %s: %s\n", component ? component : "?", LEVEL_NAMES[static_cast<int>(level)],
                 text);
}

}  // namespace plat
