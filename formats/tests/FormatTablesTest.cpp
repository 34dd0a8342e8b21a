// Lookups in the tables of stream kinds, frame rates and DV data rates.
#include <gtest/gtest.h>

#include "DvProfile.h"
#include "FrameRate.h"
#include "StreamKind.h"

namespace fmt::test {
namespace {

// Each known type gets a distinct single-bit mask value (2, 1, 4, 8). Only the YUV 4:2:2 and MJPEG
// types report separate audio, and those two share the split extension "mov".
TEST(StreamKind, LookupsByType) {
    struct Case {
        int32_t type;
        int32_t maskBit;
        bool separateAudio;
        std::u16string_view splitExtension;
    };
    const Case cases[] = {
        {kStreamTypeDv, 2, false, u"dv"},
        {kStreamTypeMpeg2Ts, 1, false, u"m2t"},
        {kStreamTypeYuv422, 4, true, u"mov"},
        {kStreamTypeMjpeg, 8, true, u"mov"},
    };
    for (const Case& c : cases) {
        const StreamKind* kind = StreamKindOf(c.type);
        ASSERT_NE(kind, nullptr) << c.type;
        EXPECT_EQ(StreamMaskBit(c.type), c.maskBit);
        EXPECT_EQ(HasSeparateAudio(c.type), c.separateAudio);
        EXPECT_EQ(kind->splitExtension, c.splitExtension);
    }
    // An unknown type (none, or sound only) is never excluded by a mask and has no kind.
    for (const int32_t type : {-1, 4, 99}) {
        EXPECT_EQ(StreamKindOf(type), nullptr);
        EXPECT_EQ(StreamMaskBit(type), 0);
        EXPECT_FALSE(HasSeparateAudio(type));
    }
}

TEST(FrameRate, LookupsByRateAndDuration) {
    ASSERT_NE(FrameRateOfRate(29.97), nullptr);
    EXPECT_EQ(FrameRateOfRate(29.97)->avgTimePerFrame, 333667);
    EXPECT_EQ(FrameRateOfRate(29.9701), nullptr);  // exact only
    ASSERT_NE(FrameRateNear(29.9701), nullptr);
    EXPECT_EQ(FrameRateNear(29.9701)->code, 4);
    EXPECT_EQ(FrameRateNear(29.98), nullptr);
    ASSERT_NE(FrameRateOfAvgTimePerFrame(417083), nullptr);
    EXPECT_EQ(FrameRateOfAvgTimePerFrame(417083)->rate, 23.976);
    // 400001 is one unit off 25 fps's 400000, so the duration lookup is exact as well.
    EXPECT_EQ(FrameRateOfAvgTimePerFrame(400001), nullptr);
    ASSERT_NE(FrameRateOfCode(4), nullptr);
    EXPECT_EQ(FrameRateOfCode(4)->rate, 29.97);
    EXPECT_EQ(FrameRateOfCode(0), nullptr);  // forbidden frame_rate_code
    EXPECT_EQ(FrameRateOfCode(9), nullptr);  // reserved
}

// Thresholds fall at 240000 and 480000 bytes. Sizes below the first, even 0, read as 25. Sizes
// from the first up to 479999 read as 50. Anything larger, however large, reads as 100.
TEST(DvDataRate, ByTheSizeOfAFrame) {
    const std::pair<size_t, uint32_t> cases[] = {
        {0, 25},      {120000, 25}, {144000, 25},  {239999, 25},  {240000, 50},
        {288000, 50}, {479999, 50}, {480000, 100}, {576000, 100}, {2000000, 100},
    };
    for (const auto& [bytes, megabits] : cases)
        EXPECT_EQ(DvDataRateOfFrameBytes(bytes).megabits, megabits) << bytes;
}

}  // namespace
}  // namespace fmt::test
