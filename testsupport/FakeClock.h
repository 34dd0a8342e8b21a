// A clock a test moves by hand: milliseconds, nanoseconds and calendar seconds advance together.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Clock.h"
#include "Progress.h"

namespace plat {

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
    // One step per reading of the clock (any of its three values), for a test to wait until the
    // code under test has looked at it.
    const testsupport::Progress& reads() const { return m_Reads; }

private:
    mutable testsupport::Progress m_Reads;
    mutable std::mutex m_WallMutex;  // keeps the three values consistent while a test moves them
    std::atomic<int64_t> m_Nanos;
    std::atomic<int64_t> m_Wall;           // written under m_WallMutex
    std::atomic<int64_t> m_WallBaseNanos;  // written under m_WallMutex
};

}  // namespace plat
