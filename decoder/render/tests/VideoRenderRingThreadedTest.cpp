// The frame ring between a producer and a consumer thread: every frame arrives in order, Stop
// waits for a free buffer without blocking the consumer, a consumer waiting at Stop gets the end
// marker, and a refused return lets go of the input lock.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "AwaitState.h"
#include "Event.h"
#include "FakeVideoDriver.h"
#include "Watchdog.h"

namespace UMC::test {
namespace {

using namespace std::chrono_literals;

TEST(VideoRenderRingThreaded, EveryFrameArrivesInOrderThenTheEnd) {
    testsupport::Watchdog watchdog(60s);
    FakeVideoDriver driver;
    driver.create = {true, true, true, true, true, false, false, false};
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    constexpr int kFrames = 60;
    plat::Event allDrawn;

    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i)
            while (Produce(render, i * 0.04) == UMC_ERR_TIMEOUT) {}
        allDrawn.wait(plat::WAIT_FOREVER);
        render.Stop();
    });
    std::vector<double> times;
    double time = 0;
    for (;;) {
        const Status status = render.GetRenderFrame(&time);
        if (status == UMC_ERR_TIMEOUT) continue;
        if (status != UMC_OK || time < 0) break;
        times.push_back(time);
        ASSERT_EQ(render.RenderFrame(), UMC_OK);
        if (static_cast<int>(times.size()) == kFrames) allDrawn.set();
    }
    producer.join();
    EXPECT_EQ(time, -1);
    ASSERT_EQ(times.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(times[static_cast<size_t>(i)], i * 0.04);
    EXPECT_EQ(driver.draws, kFrames);
}

TEST(VideoRenderRingThreaded, StopWaitsForAFreeBufferWithoutBlockingTheConsumer) {
    testsupport::Watchdog watchdog(60s);
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_TRUE(render.InitFullRingOfFour(driver));

    auto stop = std::async(std::launch::async, [&] { return render.Stop(); });
    // Stop is at its wait.
    ASSERT_TRUE(testsupport::AwaitState([&] { return render.FreeSemaphoreUsers() > 1; }));
    // The consumer needs the ring lock to take and draw; that frees the buffer Stop waits for.
    double time = -1;
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    EXPECT_EQ(time, 0.0);
    ASSERT_EQ(render.RenderFrame(), UMC_OK);
    EXPECT_EQ(stop.get(), UMC_OK);
    EXPECT_EQ(render.FilledCount(), 2);  // the second frame and the end marker
}

TEST(VideoRenderRingThreaded, ConsumerWaitingWhenStopRunsGetsTheEndMarker) {
    testsupport::Watchdog watchdog(60s);
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    ASSERT_EQ(Produce(render, 0.0), UMC_OK);
    double time = -1;
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    ASSERT_EQ(render.RenderFrame(), UMC_OK);

    auto consumer = std::async(std::launch::async, [&] {
        double next = 0;
        Status status;
        do {
            status = render.GetRenderFrame(&next);
        } while (status == UMC_ERR_TIMEOUT);
        return std::make_pair(status, next);
    });
    ASSERT_TRUE(testsupport::AwaitState([&] { return render.FilledSemaphoreUsers() > 1; }));
    ASSERT_EQ(render.Stop(), UMC_OK);
    const auto [status, next] = consumer.get();
    EXPECT_EQ(status, UMC_OK);
    EXPECT_EQ(next, -1);
}

TEST(VideoRenderRingThreaded, RefusedReturnLetsGoOfTheInputLock) {
    testsupport::Watchdog watchdog(60s);
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    VideoData picture;
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    MediaData notAPicture;
    ASSERT_EQ(render.UnLockInputBuffer(&notAPicture), UMC_ERR_NULL_PTR);
    EXPECT_EQ(render.FreeCredits(), 6);  // the buffer went back unfilled
    EXPECT_EQ(render.FilledCount(), 0);
    // Another thread that needs the input lock gets it.
    auto other = std::async(std::launch::async, [&] { return render.SetFullScreen(nullptr, false); });
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(other.get(), UMC_OK);
    // And the producer borrows the same buffer again.
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    EXPECT_EQ(picture.GetPlanePointer(0), driver.memory[0].data());
}

}  // namespace
}  // namespace UMC::test
