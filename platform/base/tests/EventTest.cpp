#include "Event.h"
#include "Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Bound of every wait a test expects to succeed; reaching it means the test failed.
constexpr uint32_t WATCHDOG_MS = 10'000;

TEST(Event, SetWakesEveryWaiterAndStaysSet) {
    plat::Event event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.wait(WATCHDOG_MS)) ++woken;
        });
    event.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

// The thread that waits for news takes it: a set before the wait is kept for it, taken once.
TEST(Event, WaitAndResetTakesTheSignal) {
    plat::Event event;
    EXPECT_FALSE(event.waitAndReset(0));
    event.set();
    EXPECT_TRUE(event.waitAndReset(0));
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitAndReset(0));
    std::thread waiter([&] { EXPECT_TRUE(event.waitAndReset(WATCHDOG_MS)); });
    event.set();
    waiter.join();
    EXPECT_FALSE(event.isSet());
}

TEST(Event, PulseWithoutWaitersLeavesItReset) {
    plat::Event event(true);
    event.pulse();
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(10));
}

TEST(Event, PulseWakesTheCurrentWaiterOnly) {
    plat::Event event;
    plat::Event woken;
    std::thread waiter([&] {
        if (event.wait(WATCHDOG_MS)) woken.set();
    });
    // The waiter may not be waiting yet when a pulse comes, so pulse until it reports.
    for (uint32_t tries = 0; tries < WATCHDOG_MS && !woken.wait(1); ++tries) event.pulse();
    waiter.join();
    EXPECT_TRUE(woken.isSet());
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(10)) << "a pulse must not be kept for a later waiter";
}

TEST(Semaphore, TimesOutWhenEmptyAndCountsUpToItsMaximum) {
    plat::Semaphore semaphore(0, 2);
    EXPECT_FALSE(semaphore.acquire(10));
    semaphore.release(5);
    EXPECT_EQ(semaphore.count(), 2);
    EXPECT_TRUE(semaphore.acquire(0));
    EXPECT_TRUE(semaphore.acquire(0));
    EXPECT_FALSE(semaphore.acquire(0));
    semaphore.release();
    semaphore.reset();
    EXPECT_FALSE(semaphore.acquire(0));
}

TEST(Semaphore, ReleaseFromAnotherThreadWakesAnAcquire) {
    plat::Semaphore semaphore;
    std::thread releaser([&] { semaphore.release(); });
    EXPECT_TRUE(semaphore.acquire(WATCHDOG_MS));
    releaser.join();
    EXPECT_EQ(semaphore.count(), 0);
}

}  // namespace
