#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "AudioBackend.h"
#include "EnvScope.h"
#include "SoundRing.h"
#include "Watchdog.h"

namespace plat {
namespace {

using namespace std::chrono_literals;

TEST(SdlAudioOutput, NoSoundSystemFailsCleanly) {
    testsupport::Watchdog watchdog(30s);
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "no-such-driver");
    auto output = sdlAudioBackend().createOutput();
    EXPECT_EQ(output->open({2, 48000, 2}), AudioResult::NoDevice);
    EXPECT_FALSE(output->isOpen());
    EXPECT_FALSE(output->lost());
    output->close();  // harmless
}

TEST(SdlAudioOutput, DummyDriverOpensAndPlaysARing) {
    testsupport::Watchdog watchdog(30s);
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "dummy");
    auto output = sdlAudioBackend().createOutput();
    EXPECT_EQ(output->open({2, 48000, 3}), AudioResult::InvalidFormat);
    ASSERT_EQ(output->open({2, 48000, 2}), AudioResult::Ok);
    EXPECT_TRUE(output->emulated());
    EXPECT_EQ(output->format(), (AudioFormat{2, 48000, 2}));
    auto ring = SoundRing::create(*output, {2, 48000, 2}, 48000 * 4);
    ring->play();
    // The dummy driver pulls in real time; the cursor moves once it has pulled a block.
    while (ring->cursors().write == 0) std::this_thread::yield();
    EXPECT_FALSE(output->lost());
    ring.reset();
    output->close();
    EXPECT_FALSE(output->isOpen());
}

TEST(PeriodicTimer, ManualTimerTicksWhenFiredAndWakesOnRequest) {
    testsupport::Watchdog watchdog(30s);
    ManualPeriodicTimer timer;
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    EXPECT_FALSE(timer.set(0, 0));
    ASSERT_TRUE(timer.set(2, 10));
    EXPECT_EQ(timer.period(), 10u);
    std::vector<PeriodicTimer::WaitResult> results;
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) results.push_back(timer.wait());
    });
    ASSERT_TRUE(timer.waitForWaits(2, 10000));  // the earlier NotSet wait counts too
    timer.fire();
    ASSERT_TRUE(timer.waitForWaits(3, 10000));
    timer.wake();
    ASSERT_TRUE(timer.waitForWaits(4, 10000));
    timer.cancel();
    waiter.join();
    EXPECT_EQ(results, (std::vector{PeriodicTimer::WaitResult::Tick, PeriodicTimer::WaitResult::Woken,
                                    PeriodicTimer::WaitResult::NotSet}));
}

TEST(PeriodicTimer, SteadyTimerTicksAndCanBeWokenAndCancelled) {
    testsupport::Watchdog watchdog(30s);
    SteadyPeriodicTimer timer;
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    ASSERT_TRUE(timer.set(0, 1));
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    ASSERT_TRUE(timer.set(60000, 60000));
    std::thread waker([&] { timer.wake(); });
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Woken);
    waker.join();
    std::thread canceller([&] { timer.cancel(); });
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    canceller.join();
}

}  // namespace
}  // namespace plat
