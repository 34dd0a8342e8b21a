#include "NULLAudioRender.h"

#include <gtest/gtest.h>

#include <future>

#include "AudioRenderFixture.h"
#include "FakeClock.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

TEST(NULLAudioRenderThreaded, SendFrameReturnsOnceTheClockPassesTheEndLessATenth) {
    testsupport::Watchdog watchdog(60s);
    plat::FakeClock clock(1000);
    NULLAudioRender render(0.0, clock);
    MediaData piece(16);
    piece.SetTime(1.0, 3.0);
    const uint32_t unread = clock.reads().mark();
    auto done = std::async(std::launch::async, [&] { return render.SendFrame(&piece); });
    // The piece starts the clock at 1.0 before the render first reads it; at 2.85 it is still
    // playing.
    clock.reads().waitPast(unread);
    ASSERT_GE(render.GetTime(), 1.0);
    clock.advanceMs(1850);
    EXPECT_EQ(done.wait_for(0ms), std::future_status::timeout);
    clock.advanceMs(100);
    EXPECT_EQ(done.get(), UMC_OK);
    EXPECT_DOUBLE_EQ(render.GetTime(), 2.95);
}

TEST(NULLAudioRenderThreaded, StopEndsAWaitingSendFrame) {
    testsupport::Watchdog watchdog(60s);
    plat::FakeClock clock(1000);  // never moves: only the stop can end the wait
    NULLAudioRender render(0.0, clock);
    MediaData piece(16);
    piece.SetTime(1.0, 30.0);
    auto done = std::async(std::launch::async, [&] { return render.SendFrame(&piece); });
    render.Stop();
    EXPECT_EQ(done.get(), UMC_OK);
}

TEST(NULLAudioRenderThreaded, RunsThePiecesItIsGivenAndStopsAtTheEnd) {
    testsupport::Watchdog watchdog(60s);
    plat::FakeClock clock(1000);
    NULLAudioRender render(0.0, clock);
    test::RenderParams rp;
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    // 0.05 s of sound at 3.0: its end is within a tenth of its start, so no wait.
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(9600), 3.0), UMC_OK);
    ASSERT_EQ(render.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    // The render thread plays it, drains and stops: then the clock is gone.
    plat::Event poll;
    while (render.GetTime() != -1.0) poll.wait(1);
    EXPECT_EQ(render.GetDelay(), 0.0);
    render.Close();
}

TEST(NULLAudioRenderThreaded, CloseEndsARunningRenderThatIsNotPaused) {
    testsupport::Watchdog watchdog(60s);
    plat::FakeClock clock(1000);
    NULLAudioRender render(0.0, clock);
    test::RenderParams rp;
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    render.Pause(false);
    EXPECT_EQ(render.Close(), UMC_OK);
    // Close stopped it: no clock any more.
    EXPECT_EQ(render.GetTime(), -1.0);
}

}  // namespace
}  // namespace UMC
