// One logger: component prefix and level, to stderr. PLAT_LOG_LEVEL (error|warning|info|debug)
// chooses what is printed; the default is warning. Programs and tools may set the level from
// their own option (setLogLevel), which then wins over the environment.
#pragma once

#include <cstdarg>
#include <optional>
#include <string_view>

#include "PlatformExport.h"

namespace plat {

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

PLAT_BASE_API void log(LogLevel level, const char* component, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sees every message, whatever the level printed, on the thread that logs it; for a tool that
// reports why something ended. Null: none. It must not log itself.
using LogObserver = void (*)(LogLevel level, const char* component, const char* text);
PLAT_BASE_API void setLogObserver(LogObserver observer);

// Messages above this level are dropped from now on.
PLAT_BASE_API void setLogLevel(LogLevel level);
// "error", "warning" (or "warn"), "info", "debug"; nothing for any other text.
PLAT_BASE_API std::optional<LogLevel> logLevelByName(std::string_view name);

}  // namespace plat
