// One injectable clock for every time the system reads: 32-bit wrapping milliseconds (as a
// multimedia timer counts), monotonic nanoseconds, and calendar seconds with local time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

struct LocalTime {
    int year;    // e.g. 2026
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
};

class Clock {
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
Clock& systemClock();

// A clock a test moves by hand. Thread-safe.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t startMs = 0, int64_t wallSeconds = 1'700'000'000);
    uint32_t milliseconds() const override;
    int64_t nanoseconds() const override;
    int64_t wallSeconds() const override;
    void advanceMs(uint32_t ms);
    void setMilliseconds(uint32_t ms);
    void setWallSeconds(int64_t seconds);

private:
    mutable std::mutex m_WallMutex;  // keeps the three values consistent while a test moves them
    std::atomic<int64_t> m_Nanos;
    std::atomic<int64_t> m_Wall;           // written under m_WallMutex
    std::atomic<int64_t> m_WallBaseNanos;  // written under m_WallMutex
};

}  // namespace plat
