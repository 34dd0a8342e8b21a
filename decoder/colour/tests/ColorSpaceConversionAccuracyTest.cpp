// The conversions against the arithmetic they stand for, over grids that hold every value of each
// component: the library's own Y'CbCr -> RGB kernel against the formulas of each matrix, and
// the pairs served by libswscale against BT.601 RGB -> Y'CbCr and against plain repacking. Each
// must be within one code value everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ColorPictureFixture.h"
#include "ColorSpaceConversion.h"

using namespace UMC;
using colourtest::TightPicture;

namespace {

struct Yuv {
    int y, cb, cr;
};

int clampRound(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// R = s (Y - o) + a Cr', G = s (Y - o) - b Cr' - c Cb', B = s (Y - o) + d Cb'.
struct Matrix {
    int32_t hint;
    double o, s, a, b, c, d;
};
constexpr Matrix kBt601{kMatrixBT601, 16, 1.164, 1.596, 0.813, 0.392, 2.017};
constexpr Matrix kMatrices[] = {
    {kMatrixBT709, 0, 1, 1.540, 0.459, 0.183, 1.816},
    {kMatrixUnspecified, 16, 1.164, 1.596, 0.813, 0.392, 2.017},
    {kMatrixBT709Studio, 16, 255.0 / 219, 1.5748 * 255 / 224, 0.4681 * 255 / 224, 0.1873 * 255 / 224,
     1.8556 * 255 / 224},
    {kMatrixBT601Full, 0, 1, 1.402, 0.714136, 0.344136, 1.772},
};

// B, G, R of the formulas, rounded and clamped.
std::array<int, 3> referenceRgb(Yuv p, const Matrix& m) {
    const double cb = p.cb - 128, cr = p.cr - 128, l = m.s * (p.y - m.o);
    return {clampRound(l + m.d * cb), clampRound(l - m.b * cr - m.c * cb), clampRound(l + m.a * cr)};
}

Yuv referenceYuv(int b, int g, int r) {
    return {clampRound(16 + 0.257 * r + 0.504 * g + 0.098 * b),
            clampRound(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            clampRound(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// Where the samples of pixel (x, y) lie in each Y'CbCr layout.
struct YuvAccess {
    std::function<uint8_t*(TightPicture&, int, int)> y, cb, cr;
};

YuvAccess accessOf(ColorFormat f) {
    auto planar = [](int plane, int xShift, int yShift) {
        return [=](TightPicture& p, int x, int y) { return &p.at(plane, x >> xShift, y >> yShift); };
    };
    auto packed = [](int yOffset, int cbOffset, int crOffset) {
        return YuvAccess{[=](TightPicture& p, int x, int y) { return p.row(0, y) + 2 * x + yOffset; },
                         [=](TightPicture& p, int x, int y) { return p.row(0, y) + 4 * (x / 2) + cbOffset; },
                         [=](TightPicture& p, int x, int y) { return p.row(0, y) + 4 * (x / 2) + crOffset; }};
    };
    switch (f) {
        case YUV420:
            return {planar(0, 0, 0), planar(1, 1, 1), planar(2, 1, 1)};
        case YUV422:
        case YUV422A:
            return {planar(0, 0, 0), planar(1, 1, 0), planar(2, 1, 0)};
        case YUV411:
            return {planar(0, 0, 0), planar(1, 2, 0), planar(2, 2, 0)};
        case YUV444:
            return {planar(0, 0, 0), planar(1, 0, 0), planar(2, 0, 0)};
        case NV12:
            return {planar(0, 0, 0),
                    [](TightPicture& p, int x, int y) { return &p.at(1, 2 * (x / 2), y / 2); },
                    [](TightPicture& p, int x, int y) { return &p.at(1, 2 * (x / 2) + 1, y / 2); }};
        case YUY2:
            return packed(0, 1, 3);
        case UYVY:
            return packed(1, 0, 2);
        default:
            ADD_FAILURE() << "no access for " << f;
            return {};
    }
}

TightPicture makeYuv(ColorFormat f, int w, int h, const std::function<Yuv(int, int)>& at) {
    TightPicture p(w, h, f);
    p.fill(0);
    YuvAccess a = accessOf(f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Yuv s = at(x, y);
            *a.y(p, x, y) = uint8_t(s.y);
            *a.cb(p, x, y) = uint8_t(s.cb);
            *a.cr(p, x, y) = uint8_t(s.cr);
        }
    return p;
}

// 2048 x 512: luma constant on 2 x 2 blocks but for its low bits; the 262144 blocks hold every
// (Cb, Cr) on a step of 4 sixteen times, each time with other low bits and four other luma values,
// so that together every value of each component appears. Where a layout has more chroma samples
// than 4:2:0 (4:2:2 a pair a row, 4:4:4 one a pixel), each takes a value of its own, so that a
// sample read from the wrong row or column shows; 4:1:1 has one a row for four pixels.
constexpr int kGridWidth = 2048, kGridHeight = 512;
std::function<Yuv(int, int)> gridOf(ColorFormat f) {
    const int xShift = f == YUV444 ? 0 : f == YUV411 ? 2 : 1, yShift = f == YUV420 ? 1 : 0;
    return [=](int x, int y) {
        const int block = (y / 2) * (kGridWidth / 2) + x / 2;
        const int chromaBlock = (y >> yShift) * (kGridWidth >> xShift) + (x >> xShift);
        const int c = chromaBlock % 4096, g = chromaBlock / 4096;
        return Yuv{((block / 4096) * 4 + (y % 2) * 2 + x % 2) & 255, (c % 64) * 4 + (g & 3),
                   (c / 64) * 4 + ((g >> 2) & 3)};
    };
}

// The samples pixel (x, y) is converted from: 4:1:1 chroma is interpolated to one sample per pixel
// pair, three quarters of the pair's own sample and a quarter of its neighbour on the pair's side
// (rounded; the row's ends repeat their sample).
Yuv convertedSample(ColorFormat f, const std::function<Yuv(int, int)>& sample, int x, int y, int width) {
    Yuv s = sample(x, y);
    if (f != YUV411) return s;
    const int group = x / 4, last = (width - 1) / 4;
    const int side = x % 4 < 2 ? std::max(group - 1, 0) : std::min(group + 1, last);
    const Yuv n = sample(side * 4, y);
    s.cb = (3 * s.cb + n.cb + 2) >> 2;
    s.cr = (3 * s.cr + n.cr + 2) >> 2;
    return s;
}

}  // namespace

TEST(ColorSpaceConversionAccuracy, PlanarToRgb32FollowsEachMatrixWithinOneCodeValue) {
    ColorSpaceConversion csc;
    for (ColorFormat format : {YUV420, YUV422, YUV444, YUV411}) {
        const auto sample = gridOf(format);
        // 2047 wide too: every row then ends with a 16-pixel step and 15 pixels one by one.
        for (int width : {kGridWidth, kGridWidth - 1}) {
            TightPicture in = makeYuv(format, width, kGridHeight, sample);
            for (const Matrix& m : kMatrices) {
                TightPicture out(width, kGridHeight, RGB32);
                ASSERT_EQ(csc.GetFrame(&in.video, &out.video, m.hint), UMC_OK);
                int worst = 0;
                for (int y = 0; y < kGridHeight; ++y)
                    for (int x = 0; x < width; ++x) {
                        auto expected = referenceRgb(convertedSample(format, sample, x, y, width), m);
                        for (int k = 0; k < 3; ++k)
                            worst = std::max(worst, std::abs(expected[size_t(k)] - out.row(0, y)[4 * x + k]));
                    }
                EXPECT_LE(worst, 1) << format << " hint " << m.hint << " width " << width;
            }
        }
    }
}

TEST(ColorSpaceConversionAccuracy, PackedSourcesAndOtherRgbLayoutsFollowBt601) {
    struct Case {
        ColorFormat in, out;
        int bits[3];  // of B, G, R in the output (8: a byte)
    };
    const Case cases[] = {
        {YUY2, RGB32, {8, 8, 8}},    {UYVY, RGB32, {8, 8, 8}},    {YUY2, RGB24, {8, 8, 8}},
        {YUV420, RGB24, {8, 8, 8}},  {YUV420, RGB565, {5, 6, 5}}, {YUV420, RGB555, {5, 5, 5}},
        {YUV420, RGB444, {4, 4, 4}}, {YUY2, RGB565, {5, 6, 5}},   {YUV422, RGB24, {8, 8, 8}},
        {YUV444, RGB565, {5, 6, 5}},
    };
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        const auto sample = gridOf(c.in == YUV444 ? YUV444 : c.in == YUV420 ? YUV420 : YUV422);
        TightPicture in = makeYuv(c.in, kGridWidth, kGridHeight, sample);
        TightPicture out(kGridWidth, kGridHeight, c.out);
        // The hint binds only planar pictures into RGB32.
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, kMatrixBT709), UMC_OK);
        int worst = 0;
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x) {
                auto expected = referenceRgb(sample(x, y), kBt601);
                int got[3];
                if (c.bits[0] == 8) {
                    const uint8_t* px = out.row(0, y) + x * (c.out == RGB32 ? 4 : 3);
                    std::copy(px, px + 3, got);
                } else {
                    uint16_t v;
                    std::memcpy(&v, out.row(0, y) + 2 * x, 2);
                    got[0] = v & ((1 << c.bits[0]) - 1);
                    got[1] = (v >> c.bits[0]) & ((1 << c.bits[1]) - 1);
                    got[2] = (v >> (c.bits[0] + c.bits[1])) & ((1 << c.bits[2]) - 1);
                }
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs((expected[size_t(k)] >> (8 - c.bits[k])) - got[k]));
            }
        EXPECT_LE(worst, 1) << c.in << " -> " << c.out;
    }
}

TEST(ColorSpaceConversionAccuracy, RgbToYuvFollowsBt601WithinOneCodeValue) {
    // 8 x 8 blocks of one colour, every (R, G, B) on a step of 8 with the low bits varied; samples
    // are checked away from block edges, where chroma filters see one colour only.
    constexpr int kBlock = 8, kBlocksX = 256, kBlocksY = 128, w = kBlock * kBlocksX, h = kBlock * kBlocksY;
    auto colour = [&](int x, int y) {
        const int b = (y / kBlock) * kBlocksX + x / kBlock;  // 0 .. 32767
        return std::array<int, 3>{(b % 32) * 8 + (b / 4096), ((b / 32) % 32) * 8 + 7 - (b / 4096),
                                  ((b / 1024) % 32) * 8 + 3};
    };
    struct Case {
        ColorFormat in, out;
    };
    const Case cases[] = {{RGB32, YUV420},  {RGB32, YUY2},  {RGB32, UYVY},    {RGB24, YUV420}, {RGB24, YUY2},
                          {RGB565, YUV420}, {RGB555, YUY2}, {RGB555, YUV420}, {RGB565, YUY2}};
    ColorSpaceConversion csc;
    for (const Case& c : cases) {
        TightPicture in(w, h, c.in);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto [b, g, r] = colour(x, y);
                uint8_t* px = in.row(0, y);
                if (c.in == RGB32 || c.in == RGB24) {
                    const int n = c.in == RGB32 ? 4 : 3;
                    px[n * x] = uint8_t(b), px[n * x + 1] = uint8_t(g), px[n * x + 2] = uint8_t(r);
                    if (n == 4) px[n * x + 3] = 0;
                } else {
                    const bool six = c.in == RGB565;
                    const uint16_t v =
                        uint16_t((r >> 3) << (six ? 11 : 10) | (g >> (six ? 2 : 3)) << 5 | b >> 3);
                    std::memcpy(px + 2 * x, &v, 2);
                }
            }
        TightPicture out(w, h, c.out);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        YuvAccess a = accessOf(c.out);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x % kBlock < 2 || x % kBlock > 5 || y % kBlock < 2 || y % kBlock > 5) continue;
                auto [b, g, r] = colour(x, y);
                if (c.in == RGB565 || c.in == RGB555) {
                    // A 5- or 6-bit field stands for itself at the top of its byte, as the kit's own
                    // RGB565/555 -> RGB24 rule reads it.
                    auto expand = [](int v, int bits) { return (v >> (8 - bits)) << (8 - bits); };
                    b = expand(b, 5), g = expand(g, c.in == RGB565 ? 6 : 5), r = expand(r, 5);
                }
                Yuv e = referenceYuv(b, g, r);
                worst = std::max({worst, std::abs(e.y - *a.y(out, x, y)), std::abs(e.cb - *a.cb(out, x, y)),
                                  std::abs(e.cr - *a.cr(out, x, y))});
            }
        EXPECT_LE(worst, 1) << c.in << " -> " << c.out;
    }
}

TEST(ColorSpaceConversionAccuracy, YuvRepackingKeepsEverySample) {
    // Luma varies from pixel to pixel; chroma is one value per 16 x 16 block, so any subsampling or
    // filter keeps it away from block edges.
    auto sample = [](int x, int y) {
        const int b = (y / 16) * 64 + x / 16;
        return Yuv{(x * 7 + y * 13) & 255, (b * 5) & 255, (b * 11 + 64) & 255};
    };
    const std::pair<ColorFormat, ColorFormat> pairs[] = {
        {NV12, YUY2},     {NV12, UYVY},     {NV12, YUV420}, {YUY2, NV12},    {YUY2, UYVY},
        {YUY2, YUV420},   {YUY2, YUV422},   {UYVY, NV12},   {UYVY, YUY2},    {UYVY, YUV420},
        {UYVY, YUV422},   {YUV420, NV12},   {YUV420, YUY2}, {YUV420, UYVY},  {YUV420, YUV411},
        {YUV420, YUV422}, {YUV422, YUV420}, {YUV422, YUY2}, {YUV422A, YUY2}, {YUV422A, YUV420},
    };
    constexpr int w = 1024, h = 128;
    ColorSpaceConversion csc;
    for (auto [inFormat, outFormat] : pairs) {
        TightPicture in = makeYuv(inFormat, w, h, sample);
        TightPicture out(w, h, outFormat);
        ASSERT_EQ(csc.GetFrame(&in.video, &out.video, -1), UMC_OK);
        YuvAccess a = accessOf(outFormat);
        int worstLuma = 0, worstChroma = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Yuv e = sample(x, y);
                worstLuma = std::max(worstLuma, std::abs(e.y - *a.y(out, x, y)));
                if (x % 16 >= 4 && x % 16 < 12 && y % 16 >= 4 && y % 16 < 12)
                    worstChroma = std::max(
                        {worstChroma, std::abs(e.cb - *a.cb(out, x, y)), std::abs(e.cr - *a.cr(out, x, y))});
            }
        EXPECT_EQ(worstLuma, 0) << inFormat << " -> " << outFormat;
        EXPECT_LE(worstChroma, 1) << inFormat << " -> " << outFormat;
    }
}
