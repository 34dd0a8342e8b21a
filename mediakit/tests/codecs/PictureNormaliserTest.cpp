#include <gtest/gtest.h>

#include <cstring>

#include "PictureNormaliser.h"

using namespace UMC;

namespace {

bool PlaneBytesEqual(const uint8_t* plane, size_t pitch, int rowBytes, int rows, uint8_t value) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < rowBytes; ++x)
            if (plane[size_t(y) * pitch + size_t(x)] != value) return false;
    return true;
}

struct NormaliseCase {
    const char* name;
    AVPixelFormat decoded;
    PictureNormaliser::Output output;
    ColorFormat expected;
    bool byReference;      // the picture's planes are the decoded frame's
    bool fullRange;        // the picture handed on has full-range samples
    bool toRgb32 = false;  // the picture is converted to RGB32 next
};

const NormaliseCase kCases[] = {
    {"Yuv420Passes", AV_PIX_FMT_YUV420P, PictureNormaliser::Output::Planar, YUV420, true, false},
    {"JpegYuv420Passes", AV_PIX_FMT_YUVJ420P, PictureNormaliser::Output::Planar, YUV420, true, true},
    {"JpegYuv422Passes", AV_PIX_FMT_YUVJ422P, PictureNormaliser::Output::Planar, YUV422, true, true},
    {"Yuv444Passes", AV_PIX_FMT_YUV444P, PictureNormaliser::Output::Planar, YUV444, true, false},
    {"JpegYuv444Passes", AV_PIX_FMT_YUVJ444P, PictureNormaliser::Output::Planar, YUV444, true, true},
    // Converted, a full-range picture stays full range.
    {"JpegYuv411BecomesFullRangeYuv420", AV_PIX_FMT_YUVJ411P, PictureNormaliser::Output::Planar, YUV420,
     false, true},
    {"TenBitBecomesYuv420", AV_PIX_FMT_YUV420P10LE, PictureNormaliser::Output::Planar, YUV420, false, false},
    {"GrayBecomesYuv420", AV_PIX_FMT_GRAY8, PictureNormaliser::Output::Planar, YUV420, false, false},
    {"Yuv411PacksToYuy2", AV_PIX_FMT_YUV411P, PictureNormaliser::Output::PackedYuy2, YUY2, false, false},
    {"TenBit422BecomesYuy2", AV_PIX_FMT_YUV422P10LE, PictureNormaliser::Output::PackedYuy2, YUY2, false,
     false},
    // Bound for RGB32, the layouts the conversion takes straight there are not packed first.
    {"Yuv420PassesToRgb32", AV_PIX_FMT_YUV420P, PictureNormaliser::Output::PackedYuy2, YUV420, true, false,
     true},
    {"Yuv411PassesToRgb32", AV_PIX_FMT_YUV411P, PictureNormaliser::Output::PackedYuy2, YUV411, true, false,
     true},
    {"Yuv422PassesToRgb32", AV_PIX_FMT_YUV422P, PictureNormaliser::Output::PackedYuy2, YUV422, true, false,
     true},
    {"TenBitPacksEvenToRgb32", AV_PIX_FMT_YUV422P10LE, PictureNormaliser::Output::PackedYuy2, YUY2, false,
     false, true},
    {"PlanarOutputIsTheSameToRgb32", AV_PIX_FMT_YUVJ411P, PictureNormaliser::Output::Planar, YUV420, false,
     true, true},
};

class PictureNormaliser : public testing::TestWithParam<NormaliseCase> {};

TEST_P(PictureNormaliser, HandsOnAFormatTheColourConversionTakes) {
    const NormaliseCase& c = GetParam();
    AvFramePtr frame(av_frame_alloc());
    frame->format = c.decoded;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const uint8_t* decodedLuma = frame->data[0];
    UMC::PictureNormaliser normaliser(c.output);
    VideoData picture;
    ASSERT_EQ(normaliser.Describe(frame.get(), picture, c.toRgb32), UMC_OK);
    EXPECT_EQ(frame->data[0], nullptr);  // the reference moved into the picture
    EXPECT_EQ(picture.GetColorFormat(), c.expected);
    // The stated output is what a picture handed on as it is comes in.
    EXPECT_EQ(normaliser.FormatFor(c.decoded),
              c.output == UMC::PictureNormaliser::Output::PackedYuy2 ? YUY2 : c.expected);
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 48);
    EXPECT_EQ(picture.GetPlanePointer(0) == decodedLuma, c.byReference);
    EXPECT_EQ(normaliser.HandedOnFullRange(), c.fullRange);
    ASSERT_NE(picture.GetKeepAlive(), nullptr);
    auto* held = static_cast<const AVFrame*>(picture.GetKeepAlive().get());
    for (int i = 0; i < picture.GetNumPlanes(); ++i) {
        EXPECT_EQ(picture.GetPlanePointer(i), held->data[i]);
        EXPECT_EQ(picture.GetPlanePitch(i), static_cast<size_t>(held->linesize[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureNormaliser, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NormaliseCase>& i) {
                             return std::string(i.param.name);
                         });

// 4:2:0 with an odd width: the last pixel pair repeats the last luma sample, and each chroma line
// serves two picture lines.
TEST(PictureNormaliserPacking, OddWidthFourTwoZeroPacksExactly) {
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 3;
    frame->height = 2;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const uint8_t luma[2][3] = {{10, 11, 12}, {20, 21, 22}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) frame->data[0][y * frame->linesize[0] + x] = luma[y][x];
    frame->data[1][0] = 100;
    frame->data[1][1] = 101;
    frame->data[2][0] = 200;
    frame->data[2][1] = 201;
    UMC::PictureNormaliser normaliser(UMC::PictureNormaliser::Output::PackedYuy2);
    VideoData picture;
    ASSERT_EQ(normaliser.Describe(frame.get(), picture), UMC_OK);
    const uint8_t expected[2][8] = {{10, 100, 11, 200, 12, 101, 12, 201},
                                    {20, 100, 21, 200, 22, 101, 22, 201}};
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(picture.GetPlanePointer(0) + y * picture.GetPlanePitch(0), expected[y], 8))
            << y;
}

// Converted pictures share a pool of frames: one still held keeps its samples while the next is made.
TEST(PictureNormaliserPacking, AHeldPictureKeepsItsSamplesWhileTheNextIsMade) {
    UMC::PictureNormaliser normaliser(UMC::PictureNormaliser::Output::PackedYuy2);
    auto decodedOf = [](uint8_t value) {
        AvFramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV411P;
        frame->width = 720;
        frame->height = 480;
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int i = 0; i < 3; ++i)
            std::memset(frame->data[i], value, size_t(frame->linesize[i]) * size_t(frame->height));
        return frame;
    };
    VideoData first, second;
    AvFramePtr a = decodedOf(0x11), b = decodedOf(0x22);
    ASSERT_EQ(normaliser.Describe(a.get(), first), UMC_OK);
    ASSERT_EQ(normaliser.Describe(b.get(), second), UMC_OK);
    const VideoData::Plane& p = first.GetPlane(0);
    EXPECT_TRUE(PlaneBytesEqual(p.pPlane, p.nPitch, 4 * 360, p.nHeight, 0x11));
    first.Close();  // its frame goes back to the pool and serves the next picture
    AvFramePtr c = decodedOf(0x33);
    ASSERT_EQ(normaliser.Describe(c.get(), first), UMC_OK);
    const VideoData::Plane& q = second.GetPlane(0);
    EXPECT_TRUE(PlaneBytesEqual(q.pPlane, q.nPitch, 4 * 360, q.nHeight, 0x22));
}

}  // namespace
