/*
 * Tests a fake clock whose 32-bit millisecond counter wraps while nanoseconds keep counting, and
 * whose wall seconds follow elapsed time but not jumps set on the counter.
 */
#include "FakeClock.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeClock, MillisecondsWrapAt32Bits) {
    plat::FakeClock clock(0xFFFFFF00u);
    // 0xFFFFFF00 + 0x200 is 0x1'0000'0100, which truncates to 0x100; the unsigned difference still
    // gives the elapsed 0x200.
    clock.advanceMs(0x200);
    EXPECT_EQ(clock.milliseconds(), 0x100u);
    EXPECT_EQ(static_cast<uint32_t>(clock.milliseconds() - 0xFFFFFF00u), 0x200u);
    // Nanoseconds do not wrap: the expected value uses the full 64-bit sum.
    EXPECT_EQ(clock.nanoseconds(), (int64_t(0xFFFFFF00u) + 0x200) * 1'000'000);
}

TEST(FakeClock, CalendarFollowsTheCounterButNotItsResets) {
    plat::FakeClock clock(0, 1'700'000'000);
    clock.advanceMs(2500);
    EXPECT_EQ(clock.wallSeconds(), 1'700'000'002);
    clock.setMilliseconds(0xFFFFFFF0u);  // a test jumping to just before the wrap
    EXPECT_EQ(clock.wallSeconds(), 1'700'000'002);
    clock.advanceMs(500);  // 2.5 s + 0.5 s since the start
    EXPECT_EQ(clock.wallSeconds(), 1'700'000'003);
    clock.setWallSeconds(100);
    EXPECT_EQ(clock.wallSeconds(), 100);
}

}  // namespace
