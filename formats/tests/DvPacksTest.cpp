// DV packs and the table of DV profiles, on hand-made DIF blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "DvPacks.h"
#include "DvProfile.h"

namespace fmt::test {
namespace {

// An 80-byte block of a section type, every other byte 0xFF ("no information").
std::array<uint8_t, 80> MakeBlock(DifSection section) {
    std::array<uint8_t, 80> b;
    b.fill(0xFF);
    b[DifBlock::kIdSct] = static_cast<uint8_t>(static_cast<uint8_t>(section) << 5 | 0x1F);
    b[DifBlock::kIdDseq] = 0x07;
    b[DifBlock::kIdDbn] = 0;
    return b;
}

// A header block of sequence 0, DSF as given.
std::array<uint8_t, 80> HeaderBlock(bool dsf) {
    auto b = MakeBlock(DifSection::Header);
    b[DifBlock::kHeaderDsfByte] = dsf ? 0xFF : 0x7F;
    return b;
}

TEST(DvPacks, FindVauxPackReadsWholeBlocksOnly) {
    auto vaux = MakeBlock(DifSection::Vaux);
    const std::array<uint8_t, 5> pack{0x62, 0xFF, 0xC1, 0xE1, 0x25};
    std::copy(pack.begin(), pack.end(), vaux.begin() + 3);
    const auto date = FindVauxPack(vaux, kPackRecDate);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->pc4(), 0x25);
    EXPECT_FALSE(FindVauxPack(vaux, kPackRecTime).has_value());
    EXPECT_FALSE(FindVauxPack(std::span(vaux).first(79), kPackRecDate).has_value());
}

// The header block of sequence 0 names its profile by DSF; the table's lookups agree; a header of
// another sequence, another block or a cut-short header names none.
TEST(DvProfile, HeaderBlockNamesItsProfile) {
    for (const DvProfile& profile : kDvProfiles) {
        auto header = HeaderBlock(profile.dsf);
        EXPECT_EQ(DvProfileOfHeaderBlock(header), &profile);
        EXPECT_EQ(DvProfileOfDsf(profile.dsf), &profile);
        EXPECT_EQ(DvProfileOfFrameBytes(profile.frameBytes), &profile);
        EXPECT_EQ(DvProfileOfVideoSystem(profile.videoSystem), &profile);
        EXPECT_EQ(DvProfileOfHeaderBlock(std::span(header).first(DifBlock::kSize - 1)), nullptr);
        header[DifBlock::kIdDseq] = 0x17;  // sequence 1
        EXPECT_EQ(DvProfileOfHeaderBlock(header), nullptr);
        header[DifBlock::kIdDseq] = 0x07;
        header[DifBlock::kIdDbn] = 1;
        EXPECT_EQ(DvProfileOfHeaderBlock(header), nullptr);
    }
    EXPECT_EQ(DvProfileOfHeaderBlock(MakeBlock(DifSection::Subcode)), nullptr);
    EXPECT_EQ(DvProfileOfVideoSystem(2), nullptr);
    EXPECT_EQ(DvProfileOfVideoSystem(-1), nullptr);
    EXPECT_EQ(DvProfileOfFrameBytes(130000), nullptr);
}

}  // namespace
}  // namespace fmt::test
