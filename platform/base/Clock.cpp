// The real clock over the steady and system clocks.
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace plat {
namespace {

constexpr int64_t NANOS_PER_MS = 1'000'000;

class SystemClock final : public Clock {
public:
    // The 64-bit steady nanoseconds are divided into milliseconds, then cut to 32 bits, so the
    // value wraps about every 49.7 days.
    uint32_t milliseconds() const override { return static_cast<uint32_t>(nanoseconds() / NANOS_PER_MS); }
    int64_t nanoseconds() const override {
        // The steady clock never steps backwards when the wall clock is set, which keeps
        // nanoseconds monotonic.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t wallSeconds() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

LocalTime Clock::localTime(int64_t wallSeconds) const {
    const std::time_t t = static_cast<std::time_t>(wallSeconds);
    std::tm tm{};
    // When conversion fails, the start of 1970 is returned rather than an undefined broken-down
    // time.
    if (!localtime_r(&t, &tm)) return LocalTime{1970, 1, 1, 0, 0, 0};
    // tm counts years from 1900 and months from 0, so they are moved to calendar numbers.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Clock& systemClock() {
    // A function-local static is built once, on first use, and the language makes that first use
    // safe across threads.
    static SystemClock clock;
    return clock;
}

}  // namespace plat
