// One injectable clock for every time the system reads: 32-bit wrapping milliseconds (as a
// multimedia timer counts), monotonic nanoseconds, and calendar seconds with local time.
#pragma once

#include <cstdint>

#include "PlatformExport.h"

namespace plat {

struct LocalTime {
    int year;    // e.g. 2026
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
};

class PLAT_BASE_API Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32.
    virtual uint32_t milliseconds() const = 0;
    // Monotonic nanoseconds.
    virtual int64_t nanoseconds() const = 0;
    // Calendar seconds since 1970 (UTC).
    virtual int64_t wallSeconds() const = 0;
    // Broken-down local time of calendar seconds (the TZ of the process).
    virtual LocalTime localTime(int64_t wallSeconds) const;
};

// The real clock.
PLAT_BASE_API Clock& systemClock();

}  // namespace plat
