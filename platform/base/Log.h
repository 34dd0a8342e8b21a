// One logger: component prefix and level, to stderr. PLAT_LOG_LEVEL (error|warn|info|debug)
// chooses what is printed; the default is warn.
#pragma once

#include <cstdarg>

#include "PlatformExport.h"

namespace plat {

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

PLAT_BASE_API void log(LogLevel level, const char* component, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace plat
