// The decoder object with its monitor thread: the thread runs from Create to Destroy and calls the
// level meter; while a build or teardown holds the player mutex, a round leaves the pipeline alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DecoderContext.h"
#include "FakeClock.h"
#include "FakePlayer.h"
#include "Watchdog.h"

namespace decoder::test {
namespace {

std::mutex g_Mutex;
std::condition_variable g_Cond;
int g_MeterCalls = 0;  // guarded by g_Mutex

void CountingMeter(uint16_t*, uint16_t*, uint8_t*) {
    std::lock_guard lock(g_Mutex);
    ++g_MeterCalls;
    g_Cond.notify_all();
}

void ResetMeterCalls() {
    std::lock_guard lock(g_Mutex);
    g_MeterCalls = 0;
}

TEST(DecoderContextThreadedTest, MonitorRunsFromCreateToDestroy) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ResetMeterCalls();
    plat::FakeClock clock;
    auto player = std::make_unique<FakePlayer>();
    FakePlayer* fake = player.get();
    DecoderContext context(std::move(player), clock);
    std::lock_guard api(context.ApiLock());
    context.SetLevelMeterCallBackFunc(CountingMeter);
    context.SetStreamType(2, nullptr);
    ASSERT_EQ(context.Create(nullptr, nullptr, 0x8003, nullptr, 0, 1), 1);
    const uint8_t chunk[16] = {};
    ASSERT_EQ(context.SetStream(chunk, 16, nullptr, 0), 1);  // built: the player is not stopped
    {
        std::unique_lock lock(g_Mutex);
        g_Cond.wait(lock, [] { return g_MeterCalls >= 2; });
    }
    // Pushes run beside the monitor's rounds.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(context.SetStream(chunk, 16, nullptr, 0), 1);
    EXPECT_EQ(context.Destroy(), 1);
    EXPECT_EQ(fake->stops, 1);
    int calls = 0;
    {
        std::lock_guard lock(g_Mutex);
        calls = g_MeterCalls;
    }
    ASSERT_EQ(context.Create(nullptr, nullptr, 0x8003, nullptr, 0, 1), 1);  // a new thread
    EXPECT_EQ(context.Destroy(), 1);
    std::lock_guard lock(g_Mutex);
    EXPECT_EQ(g_MeterCalls, calls);  // stopped player: no meter calls
}

TEST(DecoderContextThreadedTest, RoundSkipsThePipelineWhileThePlayerMutexIsHeld) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ResetMeterCalls();
    plat::FakeClock clock;
    auto player = std::make_unique<FakePlayer>();
    FakePlayer* fake = player.get();
    DecoderContext context(std::move(player), clock, false);
    context.Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
    context.SetLevelMeterCallBackFunc(CountingMeter);
    fake->splitter = true;
    fake->SetStopped(false);  // running, pipeline not built yet: a round ticks the splitter
    {
        // A build or teardown elsewhere holds the player mutex: the round neither ticks nor calls the meter.
        std::unique_lock held(fake->pipelineLock);
        std::thread monitor([&] { context.MonitorRound(); });
        monitor.join();
    }
    EXPECT_EQ(fake->ticks, 0);
    {
        std::lock_guard lock(g_Mutex);
        EXPECT_EQ(g_MeterCalls, 0);
    }
    // Once the mutex is free, the same round reaches both.
    std::thread monitor([&] { context.MonitorRound(); });
    monitor.join();
    EXPECT_EQ(fake->ticks, 1);
    std::lock_guard lock(g_Mutex);
    EXPECT_EQ(g_MeterCalls, 1);
}

}  // namespace
}  // namespace decoder::test
