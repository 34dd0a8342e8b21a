// Movie header values: time scales from the frame rate and the video track's pixel aspect.
#include <gtest/gtest.h>

#include "MovHeader.h"
#include "MovieFixture.h"
#include "SharedTypes.h"

namespace capture::test {
namespace {

// The scale is the frame rate times 100, truncated: 23.976 gives 2397, 59.94 gives 5994. In mvhd
// and mdhd it lies at offset 20, after the 8-byte header, version/flags, creation and modification
// times; the sound track's mdhd carries 48000.
TEST(MovHeaderTest, TimeScaleIsFrameRateTimesHundred) {
    const struct {
        double fps;
        uint32_t scale;
    } cases[] = {{29.97, 2997}, {23.976, 2397}, {25.0, 2500}, {59.94, 5994}, {30.0, 3000}, {60.0, 6000}};
    for (const auto& c : cases) {
        CMovHeader h;
        h.InitMovieHeader(MovieFormat(720, 480, c.fps), STREAM_YUV422, 0, 0);
        EXPECT_EQ(h.timeScale(), c.scale) << c.fps;
        const auto moov = h.Serialize();
        const auto tree = WalkAtoms(moov);
        ASSERT_TRUE(tree.ok) << tree.error;
        EXPECT_EQ(Be32(moov, tree.find("moov/mvhd")->offset + 20), c.scale);
        EXPECT_EQ(Be32(moov, tree.find("moov/trak#0/mdia/mdhd")->offset + 20), c.scale);
        EXPECT_EQ(Be32(moov, tree.find("moov/trak#1/mdia/mdhd")->offset + 20), 48000u);
    }
}

// The matrix's first entry is a 16.16 fixed-point horizontal scale, 0x10000 being 1.0: 480 lines
// give 58254 (about 0.889) or, wide, 77642 (about 1.185); 576 lines give 69905 (about 1.067) or
// 93207 (about 1.422). 1080 lines and wide 2 stay at 1.0.
TEST(MovHeaderTest, VideoTrackMatrixCarriesThePixelAspect) {
    const struct {
        int height;
        int wide;
        uint32_t a;
    } cases[] = {{480, 0, 58254},    {480, 1, 77642},    {576, 0, 69905},  {576, 1, 93207},
                 {1080, 0, 0x10000}, {1080, 1, 0x10000}, {480, 2, 0x10000}};
    for (const auto& c : cases) {
        CMovHeader h;
        h.InitMovieHeader(MovieFormat(720, c.height, 29.97), STREAM_MJPEG, c.wide, 0);
        const auto moov = h.Serialize();
        const auto tree = WalkAtoms(moov);
        ASSERT_TRUE(tree.ok) << tree.error;
        const Atom* video = tree.find("moov/trak#0/tkhd");
        const Atom* sound = tree.find("moov/trak#1/tkhd");
        ASSERT_TRUE(video && sound);
        // 8 header, 4 version/flags, 4 creation, 4 modification, 4 track id, 4 reserved, 4
        // duration, 8 reserved, 2 layer, 2 alternate group, 2 volume and 2 reserved bytes make 48.
        constexpr uint64_t kMatrix = 48;  // after header, version/flags, times, ids, volume
        EXPECT_EQ(Be32(moov, video->offset + kMatrix), c.a) << c.height << " lines, wide " << c.wide;
        // Offset +16 is the vertical scale (1.0 in 16.16); +32 is the last entry, 1.0 in 2.30
        // fixed point.
        EXPECT_EQ(Be32(moov, video->offset + kMatrix + 16), 0x10000u);
        EXPECT_EQ(Be32(moov, video->offset + kMatrix + 32), 0x40000000u);
        // Offsets 84 and 88, just after the 36-byte matrix, hold track width and height in 16.16;
        // the sound track's width is 0.
        EXPECT_EQ(Be32(moov, video->offset + 84), 720u << 16);
        EXPECT_EQ(Be32(moov, video->offset + 88), uint32_t(c.height) << 16);
        EXPECT_EQ(Be32(moov, sound->offset + kMatrix), 0x10000u);
        EXPECT_EQ(Be32(moov, sound->offset + 84), 0u);
    }
}

}  // namespace
}  // namespace capture::test
