// The real clock over the steady and system clocks, and the fake clock tests move by hand.
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace plat {
namespace {

constexpr int64_t NANOS_PER_MS = 1'000'000;
constexpr int64_t NANOS_PER_SECOND = 1'000'000'000;

class SystemClock final : public Clock {
public:
    uint32_t milliseconds() const override { return static_cast<uint32_t>(nanoseconds() / NANOS_PER_MS); }
    int64_t nanoseconds() const override {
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
    if (!localtime_r(&t, &tm)) return LocalTime{1970, 1, 1, 0, 0, 0};
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

// m_Wall is the calendar time at the moment m_Nanos was m_WallBaseNanos; the calendar advances
// with advanceMs but does not jump when a test sets the millisecond counter.
FakeClock::FakeClock(uint32_t startMs, int64_t wallSeconds)
    : m_Nanos(int64_t(startMs) * NANOS_PER_MS), m_Wall(wallSeconds), m_WallBaseNanos(int64_t(startMs) * NANOS_PER_MS) {}

uint32_t FakeClock::milliseconds() const { return static_cast<uint32_t>(m_Nanos.load() / NANOS_PER_MS); }

int64_t FakeClock::nanoseconds() const { return m_Nanos.load(); }

int64_t FakeClock::wallSeconds() const {
    std::lock_guard lock(m_WallMutex);
    const int64_t elapsed = m_Nanos.load() - m_WallBaseNanos.load();
    return m_Wall.load() + elapsed / NANOS_PER_SECOND;
}

void FakeClock::advanceMs(uint32_t ms) {
    std::lock_guard lock(m_WallMutex);
    m_Nanos.fetch_add(int64_t(ms) * NANOS_PER_MS);
}

void FakeClock::setMilliseconds(uint32_t ms) {
    std::lock_guard lock(m_WallMutex);
    // Keep the calendar where it is, whole seconds included, and re-anchor it to the new counter.
    const int64_t now = m_Nanos.load();
    const int64_t elapsed = now - m_WallBaseNanos.load();
    const int64_t target = int64_t(ms) * NANOS_PER_MS;
    m_Wall.store(m_Wall.load() + elapsed / NANOS_PER_SECOND);
    m_WallBaseNanos.store(target - elapsed % NANOS_PER_SECOND);
    m_Nanos.store(target);
}

void FakeClock::setWallSeconds(int64_t seconds) {
    std::lock_guard lock(m_WallMutex);
    m_Wall.store(seconds);
    m_WallBaseNanos.store(m_Nanos.load());
}

}  // namespace plat
