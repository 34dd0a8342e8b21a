// A track's format from its first payload bytes: the first whole header after any other bytes, a
// sequence header without a picture size passed over, and headers cut by the payload's end.
#include <gtest/gtest.h>

#include <vector>

#include "TrackFormatProbe.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TrackFormatProbeTest, VideoFromTheFirstSequenceHeaderWithASize) {
    // Junk, a sequence header of size 0x0, then 720x576 at frame_rate_code 3 (25/s).
    const Bytes payload = {0x12, 0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x00, 0x13,
                           0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0xFF};
    VideoStreamInfo info;
    info.CodingType = MPEG2_VIDEO;
    EXPECT_TRUE(AwaitsSequenceHeader(info));
    ASSERT_TRUE(DescribeVideoFromPayload(payload, info));
    EXPECT_EQ(info.Width, 720);
    EXPECT_EQ(info.Height, 576);
    EXPECT_EQ(info.FrameRate, 25.0);
    EXPECT_FALSE(AwaitsSequenceHeader(info));
    // A rate the stream's descriptor gave stays; a header cut before frame_rate_code gives nothing.
    VideoStreamInfo known;
    known.FrameRate = 50.0;
    ASSERT_TRUE(DescribeVideoFromPayload(payload, known));
    EXPECT_EQ(known.FrameRate, 50.0);
    VideoStreamInfo cut;
    EXPECT_FALSE(DescribeVideoFromPayload(std::span(payload).first(payload.size() - 2), cut));
    EXPECT_EQ(cut.Width, 0);
}

TEST(TrackFormatProbeTest, AudioFromTheFirstFrameHeaderOfItsCoding) {
    struct Case {
        const char* name;
        int32_t coding;
        Bytes payload;
        int32_t channels, rate, bitRate;
    };
    const Case cases[] = {
        {"MPEG-1 Layer II single channel after junk",
         MPEG1_AUDIO,
         {0xFF, 0x00, 0xFF, 0xFD, 0xA4, 0xC0},
         1,
         48000,
         192000},
        {"AC-3 3/2 with LFE after junk",
         AC3_AUDIO,
         {0x0B, 0x00, 0x0B, 0x77, 0x00, 0x00, 0x14, 0x40, 0xE1, 0x00},
         6,
         48000,
         192000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioStreamInfo info;
        info.CodingType = c.coding;
        ASSERT_TRUE(DescribeAudioFromPayload(c.payload, info));
        EXPECT_EQ(info.Channels, c.channels);
        EXPECT_EQ(info.SamplesPerSec, c.rate);
        EXPECT_EQ(info.BitRate, c.bitRate);
        EXPECT_EQ(info.BitsPerSample, 16);
        // One byte short of the header it needs: nothing.
        AudioStreamInfo cut;
        cut.CodingType = c.coding;
        EXPECT_FALSE(DescribeAudioFromPayload(std::span(c.payload).first(c.payload.size() - 1), cut));
    }
}

}  // namespace
}  // namespace UMC
