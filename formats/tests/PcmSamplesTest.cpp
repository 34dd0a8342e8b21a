// PCM sample layouts to 16-bit: each width, byte order and coding, at the extremes and in between.
#include "PcmSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace fmt {
namespace {

std::vector<uint8_t> FloatBytes(float f, bool bigEndian) {
    const auto v = std::bit_cast<uint32_t>(f);
    std::vector<uint8_t> b = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (bigEndian) std::reverse(b.begin(), b.end());
    return b;
}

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
        std::vector<int16_t> out(c.out.size() + 1, 7);
        EXPECT_EQ(PcmToS16(c.layout, c.in, out), c.out.size()) << c.name;
        out.pop_back();
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(PcmSamples, FloatsAreScaledAndClipped) {
    for (bool bigEndian : {false, true}) {
        std::vector<uint8_t> in;
        for (float f : {0.5f, -1.0f, 2.0f, -0.25f}) {
            const auto b = FloatBytes(f, bigEndian);
            in.insert(in.end(), b.begin(), b.end());
        }
        std::vector<int16_t> out(4);
        EXPECT_EQ(PcmToS16({4, bigEndian, PcmCoding::Float}, in, out), 4u);
        EXPECT_EQ(out, (std::vector<int16_t>{16384, -32768, 32767, -8192})) << bigEndian;
    }
}

TEST(PcmSamples, OnlyWholeSamplesAsFarAsBothHold) {
    const std::vector<uint8_t> in = {1, 2, 3, 4, 5, 6, 7};  // two 24-bit samples and a byte
    std::vector<int16_t> out(5);
    EXPECT_EQ(PcmToS16({3, false, PcmCoding::Signed}, in, out), 2u);
    std::vector<int16_t> one(1);
    EXPECT_EQ(PcmToS16({3, false, PcmCoding::Signed}, in, one), 1u);
    EXPECT_EQ(PcmToS16({0, false, PcmCoding::Signed}, in, out), 0u);
}

}  // namespace
}  // namespace fmt
