/*
 * Tests WorkerThread's stop. An interruptible wait in the body ends at the stop, and a stopped
 * worker can start again. A body that ignores the stop is detached, yet its own object stays
 * usable after the owner is destroyed.
 */
#include "WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The bound for waits that should end early; reaching it means the test failed.
constexpr uint32_t kWorkerWatchdogMs = 10'000;

TEST(WorkerThread, StopInterruptsTheBodysWaitAndJoins) {
    std::atomic<int> loops{0};
    plat::Event started;
    plat::WorkerThread worker("poller", [&](plat::WorkerThread& self) {
        started.set();
        while (!self.waitForStop(kWorkerWatchdogMs)) ++loops;
    });
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(started.wait(kWorkerWatchdogMs));
    EXPECT_TRUE(worker.running());
    EXPECT_FALSE(worker.start()) << "a running worker is not started twice";
    EXPECT_TRUE(worker.stop(std::chrono::milliseconds(kWorkerWatchdogMs)));
    EXPECT_FALSE(worker.running());
    // loops stays 0 only if the first waitForStop returned true, that is, if it ended because of
    // the stop.
    EXPECT_EQ(loops.load(), 0) << "the wait should have ended by the stop, not by its time-out";
    EXPECT_TRUE(worker.stop()) << "a second stop is harmless";

    // The same worker can run again.
    started.reset();
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(started.wait(kWorkerWatchdogMs));
    EXPECT_TRUE(worker.stop(std::chrono::milliseconds(kWorkerWatchdogMs)));
}

TEST(WorkerThread, ABodyThatIgnoresStopIsDetachedAndOutlivesItsOwner) {
    plat::Event release;
    plat::Event finished;
    std::atomic<bool> sawStop{false};
    {
        plat::WorkerThread worker("stubborn", [&](plat::WorkerThread& self) {
            // This wait ignores the stop event, so the body stays blocked past the stop's bound.
            release.wait(kWorkerWatchdogMs);  // not interruptible by the stop
            // The owner is gone by now; the body's own object must still be usable.
            sawStop = self.stopRequested() && self.waitForStop(0) && self.name() == "stubborn";
            finished.set();
        });
        ASSERT_TRUE(worker.start());
        // The 20 ms bound passes while the body is blocked, so stop returns false and the thread
        // is detached.
        EXPECT_FALSE(worker.stop(std::chrono::milliseconds(20)));
        EXPECT_FALSE(worker.running()) << "the owner no longer tracks the detached thread";
    }
    // This is set only after the owner's destructor has run, so the body reads self after its
    // owner is gone.
    release.set();
    ASSERT_TRUE(finished.wait(kWorkerWatchdogMs));
    EXPECT_TRUE(sawStop.load());
}

// With no thread started there is nothing to wait for, so stop reports success.
TEST(WorkerThread, StopWithoutStartSucceeds) {
    plat::WorkerThread worker("idle", [](plat::WorkerThread&) {});
    EXPECT_FALSE(worker.running());
    EXPECT_TRUE(worker.stop());
}

}  // namespace
