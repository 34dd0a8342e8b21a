// A producer held up by a full queue is woken by the take that drains the queue to its mark, not
// by the takes before it, nor by takes of another queue; a wait that begins after the draining take
// returns at once; Wake ends a wait and the next one; the bound ends a wait no take ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RefillWake.h"
#include "Watchdog.h"

using UMC::RefillWake;

namespace {

constexpr size_t kQueueFull = 25;
constexpr size_t kQueueMark = 19;

TEST(RefillWake, OnlyTheTakeThatDrainsTheQueueWakesTheProducer) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        RefillWake wake;
        std::atomic<size_t> queued{kQueueFull};
        size_t queuedWhenWoken = kQueueFull;
        bool woken = false;
        std::thread producer([&] {
            woken = wake.WaitUntilDrained(
                0, [&] { return queued.load() <= kQueueMark; }, 30000);
            queuedWhenWoken = queued.load();
        });
        while (queued.load() > 0) {
            const size_t now = queued.fetch_sub(1) - 1;
            wake.Taken(0, now <= kQueueMark);
            wake.Taken(1, true);  // another queue, drained: not the one waited on
        }
        producer.join();
        EXPECT_TRUE(woken);
        // Woken by a take that left more than the mark, it would have come back with more.
        EXPECT_LE(queuedWhenWoken, kQueueMark);
    }
}

TEST(RefillWake, AWaitOnAnyQueueEndsWithAnyTake) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    RefillWake wake;
    std::thread producer([&] {
        EXPECT_TRUE(wake.WaitUntilDrained(
            RefillWake::kAnyQueue, [] { return false; }, 30000));
    });
    // Takes until the producer has come back: one that came before its wait wakes nobody. A take
    // a millisecond paces them.
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        while (!done.load()) {
            wake.Taken(3, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    producer.join();
    done.store(true);
    consumer.join();
}

TEST(RefillWake, WakeDrainedAndTheBoundEndWaits) {
    RefillWake wake;
    EXPECT_TRUE(wake.WaitUntilDrained(
        0, [] { return true; }, 30000));  // drained before the wait
    wake.Wake();
    EXPECT_TRUE(wake.WaitUntilDrained(
        0, [] { return false; }, 30000));  // a Wake before it
    wake.Taken(0, true);                   // nobody waits: nothing is kept for the next wait
    EXPECT_FALSE(wake.WaitUntilDrained(
        0, [] { return false; }, 1));
}

}  // namespace
