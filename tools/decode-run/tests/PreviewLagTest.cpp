// The preview's lag behind the pushes: the newest pushed stream time at each picture less the
// picture's own stream time; blue back and pictures after the last push are left out.
#include <gtest/gtest.h>

#include <cmath>

#include "PreviewLag.h"

namespace decoderun {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(PreviewLag, NewestPushAtEachPictureLessThePicturesTime) {
    // A push of 200 ms every 200 ms; pictures of 100 ms each, the first shown at 350 ms.
    const std::vector<PushMark> pushes = {
        {0, 0.2}, {200 * kMs, 0.4}, {400 * kMs, 0.6}, {600 * kMs, 0.8}, {800 * kMs, 1.0}};
    const std::vector<RecordingPreviewSurface::Present> presents = {
        {300 * kMs, false},  // blue back: not a picture of the stream
        {350 * kMs, true},   // picture 0 at 0.0 s; 0.4 s pushed: 400 ms
        {450 * kMs, true},   // picture 1 at 0.1 s; 0.6 s pushed: 500 ms
        {550 * kMs, true},   // picture 2 at 0.2 s; 0.6 s pushed: 400 ms
        {600 * kMs, true},   // picture 3 at 0.3 s; 0.8 s pushed (at that very time): 500 ms
        {650 * kMs, true},   // picture 4 at 0.4 s; 0.8 s pushed: 400 ms
        {900 * kMs, true},   // after the last push: left out
    };
    const auto lag = previewLag(presents, pushes, 0.1);
    ASSERT_TRUE(lag);
    EXPECT_EQ(lag->pictures, 5u);
    EXPECT_NEAR(lag->medianMs, 400, 1e-6);
    EXPECT_NEAR(lag->maxMs, 500, 1e-6);
}

TEST(PreviewLag, NothingWithoutPushesOrPicturesWhilePushing) {
    const std::vector<RecordingPreviewSurface::Present> late = {{900 * kMs, true}};
    EXPECT_FALSE(previewLag(late, {}, 0.04));
    EXPECT_FALSE(previewLag(late, {{0, 0.2}, {200 * kMs, 0.4}}, 0.04));
}

TEST(PreviewLag, EachPictureAtItsOwnPlaceWhenTheRateChanges) {
    // 100 ms pictures, then 50 ms ones; every picture shown 300 ms after its own data was pushed.
    const std::vector<double> starts = {0.0, 0.1, 0.2, 0.25, 0.3, 0.35};
    std::vector<PushMark> pushes;
    for (int i = 0; i <= 20; ++i) pushes.push_back({i * 50 * kMs, (i + 1) * 0.05});
    std::vector<RecordingPreviewSurface::Present> presents;
    for (double start : starts) presents.push_back({std::llround((start + 0.25) * 1000) * kMs, true});
    const auto lag = previewLag(presents, pushes, starts);
    ASSERT_TRUE(lag);
    EXPECT_EQ(lag->pictures, starts.size());
    EXPECT_NEAR(lag->medianMs, 300, 1e-6);
    EXPECT_NEAR(lag->maxMs, 300, 1e-6);
}

}  // namespace
}  // namespace decoderun
