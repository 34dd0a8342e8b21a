// The producer's and the consumer's steps on a video render, for tests.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "VideoRender.h"

namespace UMC::test {

// Borrows a buffer, has `fill` write it, stamps it with a time and hands it back.
inline Status Produce(VideoRender& render, double time, Status streamStatus = UMC_OK,
                      const std::function<void(VideoData&)>& fill = {}) {
    VideoData picture;
    Status status = render.LockInputBuffer(&picture);
    if (status != UMC_OK) return status;
    if (fill) fill(picture);
    picture.SetTime(time);
    return render.UnLockInputBuffer(&picture, streamStatus);
}

// Produces a frame, takes it back and has it drawn.
inline ::testing::AssertionResult Play(VideoRender& render, double time,
                                       const std::function<void(VideoData&)>& fill = {}) {
    if (Status status = Produce(render, time, UMC_OK, fill); status != UMC_OK)
        return ::testing::AssertionFailure() << "produce: " << status;
    double taken = -1;
    if (Status status = render.GetRenderFrame(&taken); status != UMC_OK || taken != time)
        return ::testing::AssertionFailure() << "take: " << status << " at " << taken;
    if (Status status = render.RenderFrame(); status != UMC_OK)
        return ::testing::AssertionFailure() << "draw: " << status;
    return ::testing::AssertionSuccess();
}

}  // namespace UMC::test
