// The monitor thread runs its start hook once, then rounds until stopped; a stop ends it within
// one round.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "FakeClock.h"
#include "MonitorThread.h"
#include "Watchdog.h"

namespace decoder::test {
namespace {

TEST(MonitorThreadThreadedTest, StartsOnceRunsRoundsAndStops) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    plat::FakeClock clock;
    std::mutex mutex;
    std::condition_variable cond;
    int starts = 0;
    int rounds = 0;
    int roundsAtFirstStart = -1;
    MonitorThread monitor(
        clock,
        [&] {
            std::lock_guard lock(mutex);
            if (starts++ == 0) roundsAtFirstStart = rounds;
        },
        [&] {
            std::lock_guard lock(mutex);
            ++rounds;
            clock.advanceMs(150);  // an overrun round: the next one follows after 30 ms
            cond.notify_all();
        });
    ASSERT_TRUE(monitor.Start());
    {
        std::unique_lock lock(mutex);
        cond.wait(lock, [&] { return rounds >= 3; });
    }
    EXPECT_TRUE(monitor.Stop());
    std::lock_guard lock(mutex);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(roundsAtFirstStart, 0);
    const int after = rounds;
    EXPECT_TRUE(monitor.Stop());  // twice is harmless
    EXPECT_EQ(rounds, after);
}

}  // namespace
}  // namespace decoder::test
