/*
 * Checks that localTime splits a count of seconds into calendar fields in the process time zone,
 * which the test run fixes to UTC.
 */
#include "Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, LocalTimeUsesTheProcessZone) {
    // Tests run with TZ=UTC.
    const plat::LocalTime t = plat::systemClock().localTime(1'700'000'000);
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 22);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 20);
}

}  // namespace
