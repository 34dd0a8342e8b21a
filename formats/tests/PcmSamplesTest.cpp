// PCM sample layouts to 16-bit: each width, byte order and coding, at the extremes and in between.
#include "PcmSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <vector>

namespace fmt {
namespace {

// Builds the IEEE bit pattern least significant byte first, then reverses it for the big-endian
// layout.
std::vector<uint8_t> FloatBytes(float f, bool bigEndian) {
    const auto v = std::bit_cast<uint32_t>(f);
    std::vector<uint8_t> b = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (bigEndian) std::reverse(b.begin(), b.end());
    return b;
}

std::vector<uint8_t> DoubleBytes(double f, bool bigEndian) {
    const auto v = std::bit_cast<uint64_t>(f);
    std::vector<uint8_t> b;
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    if (bigEndian) std::reverse(b.begin(), b.end());
    return b;
}

// Each sample keeps its top 16 bits. For s24le, 56 34 12 is 0x123456, which gives 0x1234. Unsigned
// input is offset by half scale, so u8 0x80 is 0 and 0xFF is 0x7F00. For s64le, only the top two
// bytes, 0x12 and 0x34, survive.
TEST(PcmSamples, EveryLayoutGivesItsTopSixteenBits) {
    const struct {
        const char* name;
        PcmLayout layout;
        std::vector<uint8_t> in;
        std::vector<int16_t> out;
    } cases[] = {
        {"s16be", {2, true, PcmCoding::Signed}, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF}, {0x1234, -32768, -1}},
        {"u8", {1, false, PcmCoding::Unsigned}, {0x00, 0x80, 0xFF}, {-32768, 0, 0x7F00}},
        {"s8", {1, false, PcmCoding::Signed}, {0x80, 0x7F}, {-32768, 0x7F00}},
        {"s24le", {3, false, PcmCoding::Signed}, {0x56, 0x34, 0x12, 0x00, 0x00, 0x80}, {0x1234, -32768}},
        {"s24be", {3, true, PcmCoding::Signed}, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF}, {0x1234, -1}},
        {"u16le", {2, false, PcmCoding::Unsigned}, {0x00, 0x80, 0xFF, 0xFF}, {0, 32767}},
        {"s32be", {4, true, PcmCoding::Signed}, {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}, {32767, -32768}},
        {"s64le", {8, false, PcmCoding::Signed}, {0, 0, 0, 0, 0, 0, 0x34, 0x12}, {0x1234}},
        {"alaw", {1, false, PcmCoding::ALaw}, {0xD5, 0x55, 0xAA, 0x2A}, {8, -8, 32256, -32256}},
        {"mulaw", {1, false, PcmCoding::MuLaw}, {0xFF, 0x7F, 0x80, 0x00}, {0, 0, 32124, -32124}},
    };
    for (const auto& c : cases) {
        // The output holds one slot more than needed. The returned count therefore proves
        // conversion stops at the input's end, not the buffer's. The spare slot is dropped before
        // comparing.
        std::vector<int16_t> out(c.out.size() + 1, 7);
        EXPECT_EQ(PcmToS16(c.layout, c.in, out), c.out.size()) << c.name;
        out.pop_back();
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// Values far beyond full scale (garbage, infinity) clip to their own sign's end; NaN is silence.
TEST(PcmSamples, FloatsAreScaledAndClipped) {
    // The scale is 32768, so 0.5 gives 16384 and -0.25 gives -8192. Exactly 1.0 would be 32768 and
    // clips to 32767, while -1.0 reaches -32768 unclipped.
    const struct {
        double in;
        int16_t out;
    } cases[] = {
        {0.5, 16384},    {-1.0, -32768},    {2.0, 32767},      {-0.25, -8192},
        {1.0, 32767},    {3e14, 32767},     {-3e14, -32768},   {1e38, 32767},
        {-1e38, -32768}, {std::nan(""), 0}, {HUGE_VAL, 32767}, {-HUGE_VAL, -32768},
    };
    // Every value runs as both a 4-byte float and an 8-byte double, in both byte orders. 3e14 and
    // 1e38 lie far past any integer sample range.
    for (bool bigEndian : {false, true}) {
        std::vector<uint8_t> floats, doubles;
        std::vector<int16_t> expected;
        for (const auto& c : cases) {
            const auto f = FloatBytes(static_cast<float>(c.in), bigEndian);
            floats.insert(floats.end(), f.begin(), f.end());
            const auto d = DoubleBytes(c.in, bigEndian);
            doubles.insert(doubles.end(), d.begin(), d.end());
            expected.push_back(c.out);
        }
        std::vector<int16_t> out(std::size(cases));
        EXPECT_EQ(PcmToS16({4, bigEndian, PcmCoding::Float}, floats, out), out.size());
        EXPECT_EQ(out, expected) << "float, big-endian " << bigEndian;
        // `out` is reused for the doubles; every slot is overwritten, so no float result can leak
        // into this comparison.
        EXPECT_EQ(PcmToS16({8, bigEndian, PcmCoding::Float}, doubles, out), out.size());
        EXPECT_EQ(out, expected) << "double, big-endian " << bigEndian;
    }
}

TEST(PcmSamples, OnlyWholeSamplesAsFarAsBothHold) {
    const std::vector<uint8_t> in = {1, 2, 3, 4, 5, 6, 7};  // two 24-bit samples and a byte
    std::vector<int16_t> out(5);
    // Seven bytes at width 3 hold two whole samples; the trailing byte is ignored.
    EXPECT_EQ(PcmToS16({3, false, PcmCoding::Signed}, in, out), 2u);
    std::vector<int16_t> one(1);
    // A one-slot output limits the count to 1 even though two samples fit in the input.
    EXPECT_EQ(PcmToS16({3, false, PcmCoding::Signed}, in, one), 1u);
    // A width of 0 converts nothing.
    EXPECT_EQ(PcmToS16({0, false, PcmCoding::Signed}, in, out), 0u);
}

}  // namespace
}  // namespace fmt
