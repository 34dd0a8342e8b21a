#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ColorPictureFixture.h"
#include "ColorSpaceConversion.h"

using namespace UMC;
using colourtest::TightPicture;

namespace {

// A width x height YUV420 picture of one colour.
TightPicture flatYuv420(int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr) {
    TightPicture p(width, height, YUV420);
    std::memset(p.planes[0].data(), y, p.planes[0].size());
    std::memset(p.planes[1].data(), cb, p.planes[1].size());
    std::memset(p.planes[2].data(), cr, p.planes[2].size());
    return p;
}

struct Bgr {
    uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bgr& c) {
    return os << int(c.b) << "," << int(c.g) << "," << int(c.r);
}

Bgr pixelOf(TightPicture& rgb32, int32_t x, int32_t y) {
    const uint8_t* px = rgb32.row(0, y) + 4 * x;
    return {px[0], px[1], px[2]};
}

}  // namespace

TEST(ColorSpaceConversion, GreyAndSaturatedValuesOfBothMatrices) {
    struct Case {
        uint8_t y, cb, cr;
        int32_t hint;
        Bgr expected;
    };
    const Case cases[] = {
        // Grey: BT.709 takes luma as it is, BT.601 stretches 16..235 to 0..255.
        {235, 128, 128, kMatrixBT709, {235, 235, 235}},
        {235, 128, 128, kMatrixUnspecified, {255, 255, 255}},
        {235, 128, 128, kMatrixBT601, {255, 255, 255}},
        {16, 128, 128, kMatrixBT709, {16, 16, 16}},
        {16, 128, 128, kMatrixUnspecified, {0, 0, 0}},
        {126, 128, 128, kMatrixBT709, {126, 126, 126}},
        {126, 128, 128, kMatrixBT601, {128, 128, 128}},
        // Saturated colours, and the corners of the cube, clamped.
        {41, 240, 110, kMatrixBT601, {255, 0, 0}},
        {145, 54, 34, kMatrixBT601, {1, 255, 0}},
        {173, 42, 26, kMatrixBT601, {9, 255, 20}},
        {255, 255, 255, kMatrixBT601, {255, 125, 255}},
        {0, 0, 0, kMatrixBT601, {0, 136, 0}},
        {41, 240, 110, kMatrixBT709, {244, 29, 13}},
        {145, 54, 34, kMatrixBT709, {11, 202, 0}},
        {255, 255, 255, kMatrixBT709, {255, 173, 255}},
        {0, 0, 0, kMatrixBT709, {0, 82, 0}},
        // BT.709 studio range: grey stretched as BT.601's, the 75 % yellow bar and the red and
        // blue primaries of BT.709.
        {235, 128, 128, kMatrixBT709Studio, {255, 255, 255}},
        {16, 128, 128, kMatrixBT709Studio, {0, 0, 0}},
        {126, 128, 128, kMatrixBT709Studio, {128, 128, 128}},
        {168, 44, 136, kMatrixBT709Studio, {0, 191, 191}},
        {63, 102, 240, kMatrixBT709Studio, {0, 1, 255}},
        {32, 240, 118, kMatrixBT709Studio, {255, 0, 1}},
        // BT.601 full range (JPEG): luma as it is, and JFIF's red, green and blue.
        {235, 128, 128, kMatrixBT601Full, {235, 235, 235}},
        {0, 128, 128, kMatrixBT601Full, {0, 0, 0}},
        {255, 128, 128, kMatrixBT601Full, {255, 255, 255}},
        {76, 85, 255, kMatrixBT601Full, {0, 0, 254}},
        {150, 44, 21, kMatrixBT601Full, {1, 255, 0}},
        {29, 255, 107, kMatrixBT601Full, {254, 0, 0}},
    };
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        // 50 pixels wide: a 32-pixel step, a 16-pixel step and two pixels one by one.
        TightPicture in = flatYuv420(50, 2, c.y, c.cb, c.cr);
        TightPicture out(50, 2, RGB32);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, c.hint), UMC_OK);
        for (int32_t x : {0, 40, 49})
            EXPECT_EQ(pixelOf(out, x, 1), c.expected) << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr "
                                                      << int(c.cr) << " hint " << c.hint << " x " << x;
    }
}

TEST(ColorSpaceConversion, XByteOfRgb32IsAlwaysZero) {
    struct Case {
        ColorFormat in;
        int32_t hint;
    };
    const Case cases[] = {{YUV420, kMatrixBT709}, {YUV420, kMatrixUnspecified}, {YV12, kMatrixBT601},
                          {YUV422, kMatrixBT601}, {YUY2, kMatrixBT601},         {UYVY, kMatrixBT601},
                          {RGB24, kMatrixBT601},  {YUV444, kMatrixBT601Full},   {YUV422, kMatrixBT601Full}};
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in(37, 5, c.in);
        in.fillPattern(3);
        TightPicture out(37, 5, RGB32);
        out.fill(0xFF);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, c.hint), UMC_OK) << c.in;
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t x = 0; x < 37; ++x)
                ASSERT_EQ(out.row(0, r)[4 * x + 3], 0) << c.in << " at " << x << "," << r;
    }
}

TEST(ColorSpaceConversion, Yv12IsYuv420WithTheChromaPlanesExchanged) {
    ColorSpaceConversion csc;
    TightPicture yv12(6, 4, YV12);
    yv12.fillPattern(1);
    // YV12 -> YUV420 swaps U and V; YV12 -> YV12 copies them where they are.
    TightPicture yuv(6, 4, YUV420);
    ASSERT_EQ(csc.GetFrame(&yv12.video, &yuv.video, -1), UMC_OK);
    EXPECT_EQ(yuv.planes[0], yv12.planes[0]);
    EXPECT_EQ(yuv.planes[1], yv12.planes[2]);
    EXPECT_EQ(yuv.planes[2], yv12.planes[1]);
    TightPicture same(6, 4, YV12);
    ASSERT_EQ(csc.GetFrame(&yv12.video, &same.video, -1), UMC_OK);
    EXPECT_EQ(same.planes, yv12.planes);
    // Converted, YV12 gives the picture of the YUV420 with its planes the other way round.
    TightPicture fromYv12(6, 4, RGB32), fromYuv(6, 4, RGB32);
    ASSERT_EQ(csc.GetFrame(&yv12.video, &fromYv12.video, 1), UMC_OK);
    ASSERT_EQ(csc.GetFrame(&yuv.video, &fromYuv.video, 1), UMC_OK);
    EXPECT_EQ(fromYv12.planes, fromYuv.planes);
    // Into YV12 from another format: the U plane is written to plane 2.
    TightPicture yuy2(6, 4, YUY2), toYv12(6, 4, YV12), toYuv(6, 4, YUV420);
    yuy2.fillPattern(2);
    ASSERT_EQ(csc.GetFrame(&yuy2.video, &toYv12.video, -1), UMC_OK);
    ASSERT_EQ(csc.GetFrame(&yuy2.video, &toYuv.video, -1), UMC_OK);
    EXPECT_EQ(toYv12.planes[1], toYuv.planes[2]);
    EXPECT_EQ(toYv12.planes[2], toYuv.planes[1]);
}

TEST(ColorSpaceConversion, Yuv422IntoRgbTakesEachRowsChromaElseIsReadAs420) {
    // Chroma row r of the 4:2:2 picture holds 10 * r (U) and 10 * r + 5 (V).
    TightPicture yuv422(4, 4, YUV422);
    yuv422.fill(100);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 2; ++x)
            yuv422.at(1, x, r) = uint8_t(10 * r), yuv422.at(2, x, r) = uint8_t(10 * r + 5);
    ColorSpaceConversion csc;
    // Into YUY2: every other chroma row, each serving two rows.
    TightPicture yuy2(4, 4, YUY2);
    ASSERT_EQ(csc.GetFrame(&yuv422.video, &yuy2.video, -1), UMC_OK);
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(yuy2.row(0, r)[1], 10 * (r / 2 * 2)) << "row " << r;
        EXPECT_EQ(yuy2.row(0, r)[3], 10 * (r / 2 * 2) + 5) << "row " << r;
    }
    // Into RGB32: row r is the 4:2:0 picture whose chroma is 4:2:2 row r.
    TightPicture fromYuv422(4, 4, RGB32);
    ASSERT_EQ(csc.GetFrame(&yuv422.video, &fromYuv422.video, -1), UMC_OK);
    for (int32_t r = 0; r < 4; ++r) {
        TightPicture row = flatYuv420(4, 2, 100, uint8_t(10 * r), uint8_t(10 * r + 5)), fromRow(4, 2, RGB32);
        ASSERT_EQ(csc.GetFrame(&row.video, &fromRow.video, -1), UMC_OK);
        EXPECT_TRUE(std::equal(fromRow.row(0, 0), fromRow.row(0, 0) + 16, fromYuv422.row(0, r)))
            << "row " << r;
    }
}

TEST(ColorSpaceConversion, RefusalsAndTheirStatus) {
    ColorSpaceConversion csc;
    EXPECT_TRUE(csc.IsKindOf("ColorSpaceConversion"));
    EXPECT_EQ(KitCast<BaseCodec>(&csc), &csc);
    TightPicture in720(720, 4, YUV420), out704(704, 4, RGB32), out720(720, 4, RGB32), nv12(720, 4, NV12);
    TightPicture tall(720, 6, RGB32);
    MediaData notVideo(64);
    EXPECT_EQ(csc.GetFrame(&in720.video, &out704.video, -1), UMC_ERR_INVALID_PARAMS);
    EXPECT_EQ(csc.GetFrame(&in720.video, &tall.video, -1), UMC_ERR_INVALID_PARAMS);
    EXPECT_EQ(csc.GetFrame(&nv12.video, &out720.video, -1), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(csc.GetFrame(&notVideo, &out720.video, -1), UMC_ERR_NULL_PTR);
    EXPECT_EQ(csc.GetFrame(&in720.video, nullptr, -1), UMC_ERR_NULL_PTR);
    // A plane that is not there, or a pitch shorter than a row, is refused before anything is read.
    in720.video.SetPlanePointer(nullptr, 2);
    EXPECT_EQ(csc.GetFrame(&in720.video, &out720.video, -1), UMC_ERR_INVALID_PARAMS);
    in720.video.SetPlanePointer(in720.planes[2].data(), 2);
    in720.video.SetPlanePitch(359, 1);
    EXPECT_EQ(csc.GetFrame(&in720.video, &out720.video, -1), UMC_ERR_INVALID_PARAMS);
    // A copy may narrow 16-bit samples, never widen 8-bit ones.
    TightPicture eight(8, 2, YUV420), ten(8, 2, YUV420, 10);
    EXPECT_EQ(csc.GetFrame(&eight.video, &ten.video, -1), UMC_ERR_UNSUPPORTED);
    EXPECT_EQ(csc.GetFrame(&ten.video, &eight.video, -1), UMC_OK);
    // Conversions take 8-bit samples only.
    TightPicture rgb(8, 2, RGB32);
    EXPECT_EQ(csc.GetFrame(&ten.video, &rgb.video, -1), UMC_ERR_INVALID_PARAMS);
}

TEST(ColorSpaceConversion, NarrowingRoundsAndClampsTheTopValues) {
    struct Case {
        int32_t depth;
        uint16_t value;
        uint8_t expected;
    };
    // (v + 2^(d-9)) >> (d-8); 1022 and 1023 at 10 bits round to 256, which must stay 255, not wrap to 0.
    const Case cases[] = {{10, 0, 0},      {10, 1, 0},      {10, 2, 1},       {10, 512, 128},
                          {10, 1021, 255}, {10, 1022, 255}, {10, 1023, 255},  {12, 4095, 255},
                          {12, 4088, 255}, {12, 2047, 128}, {16, 65535, 255}, {16, 32767, 128}};
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in(3, 2, GRAYA, c.depth), out(3, 2, GRAY);
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t r = 0; r < 2; ++r) std::memcpy(in.row(0, r) + 2 * x, &c.value, 2);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        EXPECT_EQ(out.at(0, 2, 1), c.expected) << c.depth << " bits, " << c.value;
    }
}

TEST(ColorSpaceConversion, SixteenBitRgbToRgb24MovesEachFieldToTheTopOfItsByte) {
    struct Case {
        ColorFormat format;
        uint16_t value;
        Bgr expected;
    };
    const Case cases[] = {
        {RGB565, 0xFFFF, {0xF8, 0xFC, 0xF8}}, {RGB565, 0xF800, {0, 0, 0xF8}},
        {RGB565, 0x07E0, {0, 0xFC, 0}},       {RGB565, 0x001F, {0xF8, 0, 0}},
        {RGB565, 0x0821, {0x08, 0x04, 0x08}}, {RGB555, 0x7FFF, {0xF8, 0xF8, 0xF8}},
        {RGB555, 0x7C00, {0, 0, 0xF8}},       {RGB555, 0x03E0, {0, 0xF8, 0}},
        {RGB555, 0x001F, {0xF8, 0, 0}},       {RGB555, 0x0421, {0x08, 0x08, 0x08}},
    };
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in(3, 1, c.format), out(3, 1, RGB24);
        for (int32_t x = 0; x < 3; ++x) std::memcpy(in.row(0, 0) + 2 * x, &c.value, 2);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        const uint8_t* px = out.row(0, 0) + 6;
        EXPECT_EQ((Bgr{px[0], px[1], px[2]}), c.expected) << c.format << " " << std::hex << c.value;
    }
}

TEST(ColorSpaceConversion, Yuv420ToSixteenBitRgbKeepsTheTopBitsOfEachChannel) {
    struct Case {
        ColorFormat format;
        uint8_t y;
        uint16_t expected;
    };
    const Case cases[] = {{RGB565, 235, 0xFFFF}, {RGB565, 16, 0},       {RGB555, 235, 0x7FFF},
                          {RGB555, 16, 0},       {RGB444, 235, 0x0FFF}, {RGB565, 126, 0x8410}};
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in = flatYuv420(19, 3, c.y, 128, 128);
        TightPicture out(19, 3, c.format);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        uint16_t got;
        std::memcpy(&got, out.row(0, 2) + 2 * 18, 2);
        EXPECT_EQ(got, c.expected) << c.format << " Y " << int(c.y);
    }
}

TEST(ColorSpaceConversion, Yuv411ChromaIsWidenedByTwoFromEverySecondRow) {
    struct Case {
        int32_t width;
        std::vector<uint8_t> chroma;    // one source chroma row
        std::vector<uint8_t> expected;  // the output chroma row
    };
    const Case cases[] = {
        {8, {10, 30}, {10, 20, 30, 30}},
        {6, {10, 31}, {10, 20, 31}},  // three output samples: the doubled last one has no room
        {16, {0, 255, 100, 7}, {0, 127, 255, 177, 100, 53, 7, 7}},
        {1, {99}, {99}},
    };
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in(c.width, 3, YUV411), out(c.width, 3, YUV420);
        in.fillPattern(5);
        for (int32_t plane = 1; plane <= 2; ++plane)
            for (size_t i = 0; i < c.chroma.size(); ++i) {
                in.at(plane, int32_t(i), 0) = c.chroma[i];
                in.at(plane, int32_t(i), 2) = uint8_t(c.chroma[i] + plane);
            }
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        EXPECT_EQ(out.planes[0], in.planes[0]);
        for (int32_t plane = 1; plane <= 2; ++plane) {
            std::vector<uint8_t> row0(out.row(plane, 0), out.row(plane, 0) + c.expected.size());
            EXPECT_EQ(row0, c.expected) << "width " << c.width;
            // Output chroma row 1 comes from source row 2.
            EXPECT_EQ(out.at(plane, 0, 1), uint8_t(c.chroma[0] + plane));
        }
    }
}

TEST(ColorSpaceConversion, Y41PGroupsCarryTwoChromaPairsAndPartialGroupsConvertToo) {
    ColorSpaceConversion csc;
    // One group: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7 over two rows.
    TightPicture y41p(8, 2, Y41P), yuv(8, 2, YUV420);
    const uint8_t group[12] = {50, 1, 60, 2, 70, 3, 80, 4, 5, 6, 7, 8};
    std::memcpy(y41p.row(0, 0), group, 12);
    std::memcpy(y41p.row(0, 1), group, 12);
    y41p.row(0, 1)[0] = 99;  // odd rows' chroma is not used
    ASSERT_EQ(csc.GetFrame(&y41p.video, &yuv.video, -1), UMC_OK);
    EXPECT_EQ(yuv.planes[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(yuv.planes[1], (std::vector<uint8_t>{50, 50, 70, 70}));
    EXPECT_EQ(yuv.planes[2], (std::vector<uint8_t>{60, 60, 80, 80}));
    TightPicture back(8, 2, Y41P);
    ASSERT_EQ(csc.GetFrame(&yuv.video, &back.video, -1), UMC_OK);
    EXPECT_EQ(std::vector<uint8_t>(back.row(0, 0), back.row(0, 0) + 12),
              std::vector<uint8_t>(group, group + 12));

    // Width 13: the second group is partial; every column of the 4:2:0 picture is written and comes
    // back through Y41P unchanged in luma.
    TightPicture src(13, 3, YUV420);
    src.fillPattern(9);
    TightPicture packed(13, 3, Y41P), a(13, 3, YUV420), b(13, 3, YUV420);
    ASSERT_EQ(csc.GetFrame(&src.video, &packed.video, -1), UMC_OK);
    a.fill(0x00);
    b.fill(0xFF);
    ASSERT_EQ(csc.GetFrame(&packed.video, &a.video, -1), UMC_OK);
    ASSERT_EQ(csc.GetFrame(&packed.video, &b.video, -1), UMC_OK);
    EXPECT_EQ(a.planes, b.planes);
    EXPECT_EQ(a.planes[0], src.planes[0]);
}

// Every pair of the conversion table (and the plane copies) at sizes that are odd or smaller than a
// kernel's step: each writes every sample of the output (the result does not depend on what the
// output held) and, under AddressSanitizer, nothing outside the planes.
TEST(ColorSpaceConversion, OddSizesStayInsideThePlanesAndWriteEverySample) {
    const std::pair<ColorFormat, std::vector<ColorFormat>> table[] = {
        {NV12, {YUY2, UYVY, YUV420}},
        {YUY2, {NV12, UYVY, YUV420, YUV422, RGB32, RGB24, RGB565, RGB555, RGB444}},
        {UYVY, {NV12, YUY2, YUV420, YUV422, RGB32}},
        {YUV411, {YUV420, RGB32}},
        {YUV420, {NV12, YUY2, UYVY, YUV411, YUV422, Y41P, RGB32, RGB24, RGB565, RGB555, RGB444, YV12}},
        {YV12, {YUV420, YV12, RGB32, Y41P}},
        {YUV422, {YUY2, YUV420, RGB32, RGB24, RGB565, RGB555, RGB444, Y41P, YUV422}},
        {YUV444, {RGB32, RGB24, RGB565, RGB555, RGB444, YUV444}},
        {YUV422A, {YUY2, YUV420}},
        {Y41P, {YUV420}},
        {RGB32, {YUY2, UYVY, YUV420, RGB24}},
        {RGB24, {YUY2, YUV420, RGB32}},
        {RGB565, {YUY2, YUV420, RGB24}},
        {RGB555, {YUY2, YUV420, RGB24}},
        {YUV420A, {YUV420}},
        {YUV420M, {YUV420}},
        {GRAYA, {GRAY}},
    };
    const std::array<std::pair<int32_t, int32_t>, 6> sizes{
        {{1, 1}, {3, 3}, {13, 5}, {17, 1}, {2, 7}, {33, 3}}};
    ColorSpaceConversion csc;
    for (const auto& [in, outs] : table)
        for (ColorFormat outFormat : outs)
            for (auto [w, h] : sizes) {
                TightPicture src(w, h, in);
                src.fillPattern(uint32_t(w * h));
                TightPicture a(w, h, outFormat), b(w, h, outFormat);
                a.fill(0x00);
                b.fill(0xFF);
                ASSERT_EQ(csc.GetFrame(&src.video, &a.video, 1), UMC_OK)
                    << in << " -> " << outFormat << " " << w << "x" << h;
                ASSERT_EQ(csc.GetFrame(&src.video, &b.video, 1), UMC_OK);
                EXPECT_EQ(a.planes, b.planes) << in << " -> " << outFormat << " " << w << "x" << h;
            }
}
