/*
 * Tests how DV time codes are read. ParseDvSubcodeTimecode takes a 0x13 pack from one of a subcode
 * block's six sync-block slots into a TimecodeStore, stops at the first all-ones field and ignores
 * other block types. ReadDvTimecode does the same for the bytes in a ring from a read position on.
 * GetDisplayTimecode shows the store's hours, minutes, seconds and frames, each field's decimal
 * digits as one hex byte of a 32-bit value.
 */
#include "DisplayTimecode.h"
#include "DvTestSupport.h"
#include "DvTimecode.h"

namespace capture::test {
namespace {

using streamgen::DvSystem;

std::array<uint8_t, 80> SubcodeWithPack(size_t syncBlock, std::array<uint8_t, 5> pack) {
    auto block = MakeBlock(fmt::DifSection::Subcode);
    // Slots lie 8 bytes apart from byte 6 on, so sync block 2 puts the pack at offset 22.
    PutPack(block, 6 + 8 * syncBlock, pack);
    return block;
}

TEST(DvTimecode, StartsAtZeroKnown) { EXPECT_EQ(GetDisplayTimecode(TimecodeStore{}), 0x00000000u); }

TEST(DvTimecode, SubcodePackToPackedTimecode) {
    TimecodeStore store;
    store.unknown = 1;
    EXPECT_TRUE(
        ParseDvSubcodeTimecode(fmt::DifBlock(SubcodeWithPack(2, {0x13, 0x04, 0x03, 0x02, 0x01})), store));
    // PC1..PC4 carry frames, seconds, minutes and hours, so 04 03 02 01 displays as 0x01020304.
    EXPECT_EQ(GetDisplayTimecode(store), 0x01020304u);
    // Flag bits beside the digits (colour frame, drop frame, biphase, binary groups) are not digits.
    EXPECT_TRUE(
        ParseDvSubcodeTimecode(fmt::DifBlock(SubcodeWithPack(0, {0x13, 0xE9, 0xD9, 0xD9, 0xE3})), store));
    // Only the digit bits are kept: 0xE9 gives frame 29, each 0xD9 gives 59 and 0xE3 gives hour
    // 23.
    EXPECT_EQ(GetDisplayTimecode(store), 0x23595929u);
}

struct PartialCase {
    std::array<uint8_t, 4> pc;  // PC1..PC4
    PackedTimecode expectedFields;
};

class DvTimecodePartial : public ::testing::TestWithParam<PartialCase> {};

TEST_P(DvTimecodePartial, AllOnesFieldStopsTheReading) {
    // The store held 11:22:33:14 and was unknown; fields before the first all-ones one are
    // taken, the flag stays unknown.
    TimecodeStore store{11, 22, 33, 14, 1};
    const auto& pc = GetParam().pc;
    EXPECT_TRUE(
        ParseDvSubcodeTimecode(fmt::DifBlock(SubcodeWithPack(1, {0x13, pc[0], pc[1], pc[2], pc[3]})), store));
    EXPECT_EQ(store.unknown, 1u);
    // Cleared here so the display reports the stored fields themselves.
    store.unknown = 0;
    EXPECT_EQ(GetDisplayTimecode(store), GetParam().expectedFields);
}

// The first case takes frames 04, seconds 03 and minutes 02, then stops at an all-ones hours byte,
// keeping 11 (0x11020304). In the last case 0x3F is an all-ones frames field, so nothing is taken
// and the store keeps 0x11223314.
INSTANTIATE_TEST_SUITE_P(Fields, DvTimecodePartial,
                         ::testing::Values(PartialCase{{0x04, 0x03, 0x02, 0xFF}, 0x11020304u},
                                           PartialCase{{0x04, 0x03, 0xFF, 0x01}, 0x11220304u},
                                           PartialCase{{0x04, 0x7F, 0x02, 0x01}, 0x11223304u},
                                           PartialCase{{0x3F, 0x03, 0x02, 0x01}, 0x11223314u}));

TEST(DvTimecode, OnlyTheSixSyncBlockPacksAreRead) {
    TimecodeStore store;
    // A 0x13 header in the block's reserved bytes, where a seventh sync block would be.
    auto block = MakeBlock(fmt::DifSection::Subcode);
    // Offset 6 + 8 * 6 = 54 lies past the sixth slot, so this pack is never read.
    PutPack(block, 6 + 8 * 6, {0x13, 0x04, 0x03, 0x02, 0x01});
    EXPECT_FALSE(ParseDvSubcodeTimecode(fmt::DifBlock(block), store));
    EXPECT_TRUE(
        ParseDvSubcodeTimecode(fmt::DifBlock(SubcodeWithPack(5, {0x13, 0x04, 0x03, 0x02, 0x01})), store));
    // Not a subcode block: nothing.
    auto vaux = SubcodeWithPack(0, {0x13, 0x05, 0x03, 0x02, 0x01});
    // A different first byte makes the block's section something other than subcode.
    vaux[0] = 0x56;
    EXPECT_FALSE(ParseDvSubcodeTimecode(fmt::DifBlock(vaux), store));
    // The ignored packs leave the value from the slot-5 pack.
    EXPECT_EQ(GetDisplayTimecode(store), 0x01020304u);
}

class DvTimecodeStream : public DvAnalysisTest {};

TEST_F(DvTimecodeStream, FirstTimecodeOfTheNewBytes) {
    auto options = DvOptions(DvSystem::System525_60, 3);
    options.timecode = {10, 20, 30, 28};
    const auto frames = GenerateDv(options);
    TestRing ring(400'000);
    const uint32_t end = ring.put(0, frames);
    TimecodeStore store;
    EXPECT_TRUE(ReadDvTimecode(ring.view, 0, end, store, scratch));
    EXPECT_EQ(GetDisplayTimecode(store), 0x10203028u);
    // From the second frame on: the next time code, across the 30-frame second.
    EXPECT_TRUE(ReadDvTimecode(ring.view, 120'000, end, store, scratch));
    EXPECT_EQ(GetDisplayTimecode(store), 0x10203029u);
    EXPECT_TRUE(ReadDvTimecode(ring.view, 240'000, end, store, scratch));
    EXPECT_EQ(GetDisplayTimecode(store), 0x10203100u);
}

TEST_F(DvTimecodeStream, StreamWithoutTimecodeKeepsTheLastOne) {
    TimecodeStore store{1, 2, 3, 4, 0};
    for (auto mode : {streamgen::DvPackMode::Absent, streamgen::DvPackMode::AllOnes}) {
        auto options = DvOptions(DvSystem::System625_50, 1);
        options.timecodeMode = mode;
        const auto frames = GenerateDv(options);
        TestRing ring(200'000);
        const uint32_t end = ring.put(0, frames);
        // An all-ones pack still counts as found and returns true, though no field changes; an
        // absent pack returns false.
        EXPECT_EQ(ReadDvTimecode(ring.view, 0, end, store, scratch), mode == streamgen::DvPackMode::AllOnes);
        EXPECT_EQ(GetDisplayTimecode(store), 0x01020304u);
    }
}

}  // namespace
}  // namespace capture::test
