// Pictures laid onto memory someone else keeps: a render's frame buffer with its own pitch, or a
// block with lines on an alignment.
#include <gtest/gtest.h>

#include <vector>

#include "MediaData.h"

namespace UMC {
namespace {

// A 48x16 YV12 picture on a 64-byte pitch: the chroma planes are half as wide and high, so each
// gets pitch 32 and 8 lines. They follow plane 0 at 64 * 16 and 64 * 16 + 32 * 8, and the data
// size totals 1536 bytes. A pitch of 47, narrower than the 48-pixel width, is refused.
TEST(VideoDataSurface, PlanesFollowTheFirstWithTheirShareOfItsPitch) {
    VideoData picture;
    ASSERT_EQ(picture.Init(48, 16, YV12), UMC_OK);
    std::vector<uint8_t> memory(64 * 16 + 2 * 32 * 8);
    ASSERT_EQ(picture.SetSurface(memory.data(), 64), UMC_OK);
    EXPECT_EQ(picture.GetPlanePitch(0), 64u);
    EXPECT_EQ(picture.GetPlanePitch(1), 32u);
    EXPECT_EQ(picture.GetPlanePitch(2), 32u);
    EXPECT_EQ(picture.GetPlanePointer(1), memory.data() + 64 * 16);
    EXPECT_EQ(picture.GetPlanePointer(2), memory.data() + 64 * 16 + 32 * 8);
    EXPECT_EQ(picture.GetDataSize(), memory.size());
    EXPECT_EQ(picture.SetSurface(memory.data(), 47), UMC_ERR_INVALID_PARAMS);
    EXPECT_EQ(picture.SetSurface(nullptr, 64), UMC_ERR_NULL_PTR);
    VideoData undescribed;
    EXPECT_EQ(undescribed.SetSurface(memory.data(), 64), UMC_ERR_NOT_INITIALIZED);
}

// RGB32 at width 10 is 40 bytes a line. Alignment 32 rounds that to 64 and alignment 0 leaves 40,
// while 4 lines of 64 need 256 bytes, one more than the last call gives.
TEST(VideoDataSurface, BufferTakesAlignedLinesOrRefusesWhenTooSmall) {
    VideoData picture;
    ASSERT_EQ(picture.Init(10, 4, RGB32), UMC_OK);
    std::vector<uint8_t> memory(64 * 4);
    ASSERT_EQ(picture.SetBuffer(memory.data(), memory.size(), 32), UMC_OK);
    EXPECT_EQ(picture.GetPlanePitch(0), 64u);  // 40 bytes on 32
    ASSERT_EQ(picture.SetBuffer(memory.data(), memory.size(), 0), UMC_OK);
    EXPECT_EQ(picture.GetPlanePitch(0), 40u);
    EXPECT_EQ(picture.SetBuffer(memory.data(), 64 * 4 - 1, 32), UMC_ERR_NOT_ENOUGH_BUFFER);
}

}  // namespace
}  // namespace UMC
