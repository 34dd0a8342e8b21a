/*
 * Generates one 625/50 frame with a set recording date and time and checks that FindVauxPack finds
 * those packs by header. It also checks that a missing header gives nothing, and that a hand-made
 * VAUX block is read only when all 80 bytes are given.
 */
#include "DvPacks.h"
#include "DvTestSupport.h"

namespace capture::test {
namespace {

using streamgen::DvSystem;

TEST(DvPacks, FindVauxPackOfAFrame) {
    auto options = DvOptions(DvSystem::System625_50, 1);
    options.recDateTime = {2025, 11, 30, 7, 8, 9};
    const auto frame = GenerateDv(options);
    const auto date = FindVauxPack(frame, kPackRecDate);
    ASSERT_TRUE(date.has_value());
    // The set date 30-11-2025 comes back as BCD digits: day 0x30, month 0x11 and the year's last
    // two digits 0x25.
    EXPECT_EQ(date->pc2() & 0x3F, 0x30);  // day
    EXPECT_EQ(date->pc3() & 0x1F, 0x11);  // month
    EXPECT_EQ(date->pc4(), 0x25);         // year
    const auto time = FindVauxPack(frame, kPackRecTime);
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->pc4() & 0x3F, 0x07);
    EXPECT_FALSE(FindVauxPack(frame, 0x64).has_value());
    // Only whole blocks are read: the first VAUX block cut short holds nothing.
    auto vaux = MakeBlock(DifSection::Vaux);
    PutPack(vaux, 3, {0x62, 0xFF, 0xC1, 0xE1, 0x25});
    EXPECT_TRUE(FindVauxPack(vaux, kPackRecDate).has_value());
    EXPECT_FALSE(FindVauxPack(std::span(vaux).first(79), kPackRecDate).has_value());
}

}  // namespace
}  // namespace capture::test
