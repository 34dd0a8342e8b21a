/*
 * Tests the null audio render's clock on a fake wall clock that moves only through advanceMs, so
 * every expected time is exact. The render starts paused at its start time and counts wall time
 * only while running. A trick word scales the clock, a positive start time in params rebases it,
 * and the first piece's time starts it. Once stopped, it reports -1; it has no volume control.
 */
#include "NULLAudioRender.h"

#include <gtest/gtest.h>

#include "FakeClock.h"

namespace UMC {
namespace {

// Each test builds its renders on this one clock starting at 1000 ms, so the clock's absolute
// value never shows in the expected render times.
struct NULLAudioRenderClock : ::testing::Test {
    plat::FakeClock clock{1000};
};

TEST_F(NULLAudioRenderClock, StartsPausedAtItsStartTimeAndCountsWhileRunning) {
    NULLAudioRender render(5.0, clock);
    EXPECT_DOUBLE_EQ(render.GetTime(), 5.0);
    clock.advanceMs(400);
    EXPECT_DOUBLE_EQ(render.GetTime(), 5.0);  // paused
    render.Pause(false);
    clock.advanceMs(1500);
    // Only the 1500 ms run since the unpause count: 5.0 + 1.5 = 6.5, and the 400 ms spent paused
    // add nothing.
    EXPECT_DOUBLE_EQ(render.GetTime(), 6.5);
    render.Pause(true);
    clock.advanceMs(700);
    EXPECT_DOUBLE_EQ(render.GetTime(), 6.5);
    render.Pause(true);  // a second pause changes nothing
    render.Pause(false);
    clock.advanceMs(250);
    EXPECT_DOUBLE_EQ(render.GetTime(), 6.75);
}

TEST_F(NULLAudioRenderClock, TrickWordScalesTheWholeClock) {
    struct Case {
        uint32_t trick;
        double factor;
    };
    // Trick 3, for example, gives 6.0 × 2 = 12.0, while the words 0 and 7 leave the clock unscaled
    // at 6.0.
    const Case cases[] = {{3, 2.0}, {5, 4.0}, {33, 0.5}, {65, 0.25}, {0, 1.0}, {7, 1.0}};
    for (const auto& c : cases) {
        // A fresh render for each case starts at 5.0 and runs one second, so its unscaled time is
        // 6.0 even though the shared clock keeps advancing between cases.
        NULLAudioRender render(5.0, clock);
        render.Pause(false);
        clock.advanceMs(1000);
        ASSERT_EQ(render.SetParams(nullptr, c.trick), UMC_OK);
        // The factor multiplies the start offset as well as the time played.
        EXPECT_DOUBLE_EQ(render.GetTime(), 6.0 * c.factor) << c.trick;
    }
}

TEST_F(NULLAudioRenderClock, SetParamsRebasesOnAPositiveStartTime) {
    NULLAudioRender render(5.0, clock);
    NULLAudioRenderParams params(12.0);
    render.SetParams(&params, 0);
    EXPECT_DOUBLE_EQ(render.GetTime(), 12.0);
    // A start time of 0 is not positive, so it leaves the rebased 12.0 in place.
    NULLAudioRenderParams none(0.0);
    render.SetParams(&none, 0);
    EXPECT_DOUBLE_EQ(render.GetTime(), 12.0);
}

TEST_F(NULLAudioRenderClock, FirstPieceStartsTheClockAtItsTime) {
    NULLAudioRender render(0.0, clock);
    MediaData piece(16);
    piece.SetTime(2.0, 2.05);  // ends within 0.1 s of the clock: no wait
    EXPECT_EQ(render.SendFrame(&piece), UMC_OK);
    // The render was built at 0.0 and paused; the piece's start of 2.0 replaces that time and sets
    // the clock running.
    EXPECT_DOUBLE_EQ(render.GetTime(), 2.0);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(render.GetTime(), 2.1);  // running
    // Later pieces do not move a clock that has run (this one's end has passed: no wait).
    piece.SetTime(9.0, 2.0);
    render.SendFrame(&piece);
    EXPECT_DOUBLE_EQ(render.GetTime(), 2.1);
}

TEST_F(NULLAudioRenderClock, StoppedRenderHasNoTimeAndNoDelay) {
    NULLAudioRender render(5.0, clock);
    EXPECT_DOUBLE_EQ(render.GetTime(), 5.0);
    EXPECT_EQ(render.GetDelay(), 0.0);
    render.Stop();
    // After Stop the time reads -1 rather than the start time, while the delay stays 0.
    EXPECT_EQ(render.GetTime(), -1.0);
    EXPECT_EQ(render.GetDelay(), 0.0);
}

TEST_F(NULLAudioRenderClock, NoVolumeAndItsKind) {
    NULLAudioRender render(0.0, clock);
    EXPECT_EQ(render.SetVolume(0.5f), -1.0f);
    EXPECT_EQ(render.GetVolume(), -1.0f);
    EXPECT_EQ(render.GetRenderType(), NULL_AUDIO_RENDER);
    // The render is a kind of its base both by the base's class key and by the name string.
    EXPECT_TRUE(render.IsKindOf(AudioRender::StaticClassKey()));
    EXPECT_TRUE(render.IsKindOf("BasicAudioRender"));
    EXPECT_EQ(render.Init(nullptr), UMC_ERR_NULL_PTR);
}

}  // namespace
}  // namespace UMC
