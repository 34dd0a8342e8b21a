// The fake clock tests move by hand.
#include "FakeClock.h"

namespace plat {
namespace {

constexpr int64_t NANOS_PER_MS = 1'000'000;
constexpr int64_t NANOS_PER_SECOND = 1'000'000'000;

}  // namespace

// m_Wall is the calendar time at the moment m_Nanos was m_WallBaseNanos; the calendar advances
// with advanceMs but does not jump when a test sets the millisecond counter.
FakeClock::FakeClock(uint32_t startMs, int64_t wallSeconds)
    : m_Nanos(int64_t(startMs) * NANOS_PER_MS),
      m_Wall(wallSeconds),
      m_WallBaseNanos(int64_t(startMs) * NANOS_PER_MS) {}

uint32_t FakeClock::milliseconds() const {
    m_Reads.step();
    return static_cast<uint32_t>(m_Nanos.load() / NANOS_PER_MS);
}

int64_t FakeClock::nanoseconds() const {
    m_Reads.step();
    return m_Nanos.load();
}

int64_t FakeClock::wallSeconds() const {
    m_Reads.step();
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
