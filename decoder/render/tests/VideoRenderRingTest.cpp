// The video render's frame ring on a fake driver: buffer counts by what the driver could create,
// the credits the producer gets, Stop and the end marker, and what RenderFrame gives back.
#include <gtest/gtest.h>

#include "FakeVideoDriver.h"

namespace UMC::test {
namespace {

TEST(VideoRenderRing, BufferCountAndCreditsFollowWhatTheDriverCreated) {
    // Cases run over how many of the first driver slots succeed. Buffers equal that count, and
    // credits are two fewer, so 8 gives 6 and 5 gives 3, but never fewer than one while two or
    // more exist. A single buffer fails Init and reports -1 credits.
    struct Case {
        int created;
        Status init;
        int32_t buffers;
        int64_t credits;
    };
    // Two buffers still lend one: one stays on screen while the other is written.
    const Case cases[] = {{8, UMC_OK, 8, 6},
                          {5, UMC_OK, 5, 3},
                          {3, UMC_OK, 3, 1},
                          {2, UMC_OK, 2, 1},
                          {1, UMC_ERR_FAILED, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        FakeVideoDriver driver;
        // Only the first created slots of the fake driver succeed.
        for (size_t i = 0; i < driver.create.size(); ++i) driver.create[i] = static_cast<int>(i) < c.created;
        ProbedVideoRender render;
        ASSERT_EQ(render.InitOn(driver), c.init);
        EXPECT_EQ(render.GetBufferCount(), c.buffers);
        EXPECT_EQ(render.FreeCredits(), c.credits);
        if (c.init == UMC_OK) {
            // Each produced frame uses up one credit.
            EXPECT_EQ(Produce(render, 0.0), UMC_OK);
            EXPECT_EQ(render.FreeCredits(), c.credits - 1);
        }
    }
}

TEST(VideoRenderRing, BuffersAfterAGapAreFreedWithTheOthers) {
    FakeVideoDriver driver;
    // The count stops at the first refused slot, giving 2, but the driver still made 5 buffers.
    // The inner scope destroys the render before live is checked, and all five must be gone by
    // then.
    driver.create = {true, true, false, true, true, false, false, true};
    {
        ProbedVideoRender render;
        ASSERT_EQ(render.InitOn(driver), UMC_OK);
        EXPECT_EQ(render.GetBufferCount(), 2);
        EXPECT_EQ(driver.live.size(), 5u);
    }
    EXPECT_TRUE(driver.live.empty());
}

TEST(VideoRenderRing, BorrowedBufferIsTheDriversWithItsPitch) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    VideoData picture;
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    // The lent picture points straight into the driver's first buffer and carries its pitch and
    // width.
    EXPECT_EQ(picture.GetPlanePointer(0), driver.memory[0].data());
    EXPECT_EQ(picture.GetPlanePitch(0), static_cast<size_t>(FakeVideoDriver::kPitch));
    EXPECT_EQ(picture.GetWidth(), FakeVideoDriver::kWidth);
    picture.SetTime(1.5);
    ASSERT_EQ(render.UnLockInputBuffer(&picture), UMC_OK);
    double time = 0;
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    EXPECT_EQ(time, 1.5);
}

TEST(VideoRenderRing, FailedLockLeavesTheRingAsBefore) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    driver.refuseLocks = true;
    VideoData picture;
    // A refused driver lock gives UMC_ERR_ALLOC and uses no credit, so credits stay at 6.
    EXPECT_EQ(render.LockInputBuffer(&picture), UMC_ERR_ALLOC);
    EXPECT_EQ(render.FreeCredits(), 6);
    driver.refuseLocks = false;
    MediaData notAPicture;
    // A MediaData that is no VideoData is refused without lending anything.
    EXPECT_EQ(render.LockInputBuffer(&notAPicture), UMC_ERR_NULL_PTR);
    EXPECT_EQ(render.UnLockInputBuffer(&picture), UMC_ERR_NOT_INITIALIZED);  // nothing ever lent
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    // No failed call above moved the ring on, so the next loan is buffer 0.
    EXPECT_EQ(picture.GetPlanePointer(0), driver.memory[0].data());  // the first buffer again
}

TEST(VideoRenderRing, RenderFrameBeforeAnyTakeDrawsAndReleasesNothing) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    ASSERT_EQ(Produce(render, 0.0), UMC_OK);
    // Without a GetRenderFrame there is no taken frame, so both draws fail. The produced frame
    // stays queued and its credit stays spent, leaving 5.
    EXPECT_EQ(render.RenderFrame(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(render.ShowLastFrame(), UMC_ERR_NOT_INITIALIZED);
    // Blue back with nothing taken: nothing to draw.
    EXPECT_EQ(render.SetBlueBack(true), UMC_OK);
    EXPECT_EQ(driver.draws, 0);
    EXPECT_EQ(render.FreeCredits(), 5);
}

TEST(VideoRenderRing, BlueBackSwitchesGiveBackOnlyWhatWasTaken) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_TRUE(render.InitFullRingOfFour(driver));
    double time = -1;
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    ASSERT_EQ(render.RenderFrame(), UMC_OK);
    EXPECT_EQ(render.FreeCredits(), 1);
    // The four switches to on match the four black draws, and no switch releases a buffer.
    for (bool on : {true, false, true, true, true}) render.SetBlueBack(on);
    EXPECT_EQ(driver.blackDraws, 4);
    // Still one: more would let the producer write the picture on screen.
    EXPECT_EQ(render.FreeCredits(), 1);
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    EXPECT_EQ(time, 0.04);
    ASSERT_EQ(render.RenderFrame(), UMC_OK);
    // Drawing the next frame lets the one before it go, so credits rise to 2; ShowLastFrame
    // redraws without releasing anything.
    EXPECT_EQ(render.FreeCredits(), 2);
    EXPECT_EQ(render.ShowLastFrame(), UMC_OK);
    EXPECT_EQ(render.FreeCredits(), 2);
}

TEST(VideoRenderRing, StopPlacesOneEndMarkerAndRefusesTakesUntilReset) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    // A frame produced with UMC_ERR_END_OF_STREAM brings its own end marker, so it takes two slots
    // and two credits, 6 down to 4, and Stop adds none.
    ASSERT_EQ(Produce(render, 0.5, UMC_ERR_END_OF_STREAM), UMC_OK);  // the last frame stops
    EXPECT_EQ(render.FilledCount(), 2);                              // the frame and the end marker
    EXPECT_EQ(render.FreeCredits(), 4);
    EXPECT_EQ(render.Stop(), UMC_OK);
    EXPECT_EQ(render.FilledCount(), 2);
    double time = 0;
    // After Stop a take fails and still writes -1 into the time.
    EXPECT_EQ(render.GetRenderFrame(&time), UMC_ERR_FAILED);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(render.GetRenderFrame(nullptr), UMC_ERR_NULL_PTR);

    ASSERT_EQ(render.Reset(), UMC_OK);
    EXPECT_EQ(render.FilledCount(), 0);
    EXPECT_EQ(render.FreeCredits(), 6);
    ASSERT_EQ(render.Stop(), UMC_OK);  // nothing written: the marker goes to the first slot
    EXPECT_EQ(render.FilledCount(), 1);
    // The marker placed by Stop uses no credit, so credits stay at 6.
    EXPECT_EQ(render.FreeCredits(), 6);

    render.Reset();
    // PrepareForRePosition refuses takes as Stop does, until the next Reset.
    render.PrepareForRePosition();
    EXPECT_EQ(render.GetRenderFrame(&time), UMC_ERR_FAILED);
    render.Reset();
    ASSERT_EQ(Produce(render, 2.0), UMC_OK);
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    EXPECT_EQ(time, 2.0);
}

TEST(VideoRenderRing, ClosedRenderLendsNothing) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    // Close frees every driver buffer. Afterwards loans and takes report UMC_ERR_NOT_INITIALIZED,
    // and a second Close still succeeds.
    ASSERT_EQ(render.Close(), UMC_OK);
    EXPECT_TRUE(driver.live.empty());
    VideoData picture;
    EXPECT_EQ(render.LockInputBuffer(&picture), UMC_ERR_NOT_INITIALIZED);
    double time = 0;
    EXPECT_EQ(render.GetRenderFrame(&time), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(render.Close(), UMC_OK);
}

TEST(VideoRenderRing, ScreenshotPathLeavesRoomForItsTerminator) {
    FakeVideoDriver driver;
    ProbedVideoRender render;
    ASSERT_EQ(render.InitOn(driver), UMC_OK);
    const std::u16string tooLong(260, u'a');
    // 260 characters leave no room for the terminator, while 259 plus it just fit; a refused path
    // leaves no screenshot pending.
    EXPECT_EQ(render.ScreenShot(tooLong.c_str()), UMC_ERR_NULL_PTR);
    EXPECT_EQ(render.ScreenShot(nullptr), UMC_ERR_NULL_PTR);
    EXPECT_FALSE(render.GetDriver().screenshot.IsPending());
    const std::u16string longest(259, u'a');
    EXPECT_EQ(render.ScreenShot(longest.c_str()), UMC_OK);
    EXPECT_TRUE(render.GetDriver().screenshot.IsPending());
}

}  // namespace
}  // namespace UMC::test
