// The DV frame search of Init and the resynchronisation of the reading loop.
#include <gtest/gtest.h>

#include "DvFixture.h"
#include "DvFrameSync.h"
#include "SourceCursor.h"

namespace UMC {
namespace {

using fmt::DvSystem;

struct StartCase {
    const char* name;
    DvSystem system;
    size_t offset;
};

class RawDVSplitterFrameSync : public ::testing::TestWithParam<StartCase> {};

TEST_P(RawDVSplitterFrameSync, FindsTheFirstFrameAndItsSystem) {
    const StartCase& c = GetParam();
    const test::DvFixture dv = test::MakeDv(c.system, 3);
    std::vector<uint8_t> bytes(c.offset, 0x00);
    bytes.insert(bytes.end(), dv.bytes.begin(), dv.bytes.end());
    const std::span<const uint8_t> window(bytes.data(), SourceCursor::kWindowBytes);

    const auto start = FindDvFrameStart(window);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->offset, c.offset);
    EXPECT_EQ(start->profile->system, c.system);
}

INSTANTIATE_TEST_SUITE_P(Streams, RawDVSplitterFrameSync,
                         ::testing::Values(StartCase{"ntsc_at_0", DvSystem::System525_60, 0},
                                           StartCase{"pal_at_0", DvSystem::System625_50, 0},
                                           StartCase{"pal_at_700", DvSystem::System625_50, 700},
                                           StartCase{"ntsc_at_1001", DvSystem::System525_60, 1001}),
                         [](const auto& test) { return std::string(test.param.name); });

// A 625/50 frame found at the last searched offset has its next frame's header one byte inside
// the window and two bytes beyond: a search that reads past the window sees the header there.
TEST(RawDVSplitterFrameSyncBounds, ReadsNothingBeyondTheWindow) {
    const size_t last = kDvSearchOffsets - 1;
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 2);
    std::vector<uint8_t> bytes(last, 0x00);
    bytes.insert(bytes.end(), dv.bytes.begin(), dv.bytes.end());
    ASSERT_GT(bytes.size(), SourceCursor::kWindowBytes + 2);

    const auto wider = FindDvFrameStart(bytes);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->offset, last);
    EXPECT_FALSE(FindDvFrameStart(std::span<const uint8_t>(bytes.data(), SourceCursor::kWindowBytes)));
}

TEST(RawDVSplitterFrameSyncBounds, PassesOverDamagedCandidates) {
    test::DvFixture dv = test::MakeDv(DvSystem::System525_60, 4);
    // The header of DIF sequence 1 of the first frame is broken; later frames are whole.
    dv.bytes[fmt::kDifSequenceBytes + 1] = 0x27;
    const auto second =
        FindDvFrameStart(std::span<const uint8_t>(dv.bytes.data(), SourceCursor::kWindowBytes));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->offset, dv.frameSize);
    // A slip inside the first frame: its next frame's header is not one frame size on.
    test::DvFixture slipped = test::MakeDv(DvSystem::System625_50, 3);
    slipped.bytes.erase(slipped.bytes.begin() + 30000, slipped.bytes.begin() + 30037);
    const auto afterSlip =
        FindDvFrameStart(std::span<const uint8_t>(slipped.bytes.data(), SourceCursor::kWindowBytes));
    ASSERT_TRUE(afterSlip);
    EXPECT_EQ(afterSlip->offset, slipped.frameSize - 37);

    // No header of a next frame at either frame size.
    test::DvFixture single = test::MakeDv(DvSystem::System625_50, 1);
    single.bytes.resize(SourceCursor::kWindowBytes, 0x00);
    EXPECT_FALSE(FindDvFrameStart(single.bytes));
    // Windows shorter than a frame opening, and empty ones.
    EXPECT_FALSE(FindDvFrameStart(std::span<const uint8_t>(single.bytes.data(), 500)));
    EXPECT_FALSE(FindDvFrameStart({}));
}

// A 50 Mb/s frame holds the profile's DIF sequences twice, those of its second channel with the
// FSC bit set in their block IDs: the frame is twice the profile's size.
TEST(RawDVSplitterFrameSyncBounds, FiftyMegabitFramesHaveTwoChannels) {
    test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 2);
    const auto single =
        FindDvFrameStart(std::span<const uint8_t>(dv.bytes.data(), SourceCursor::kWindowBytes));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->channels, 1u);
    EXPECT_EQ(single->frameBytes(), dv.frameSize);
    // The second frame as the second channel of the first.
    for (size_t at = dv.frameSize; at < 2 * dv.frameSize; at += fmt::DifBlock::kSize)
        dv.bytes[at + 1] |= 0x08;
    const auto dv50 = FindDvFrameStart(std::span<const uint8_t>(dv.bytes.data(), SourceCursor::kWindowBytes));
    ASSERT_TRUE(dv50);
    EXPECT_EQ(dv50->channels, kDv50Channels);
    EXPECT_EQ(dv50->frameBytes(), 2 * dv.frameSize);
}

TEST(RawDVSplitterFrameSyncBounds, FindsTheAauxSourcePackOfTheFirstSequence) {
    test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 1);
    const std::span<const uint8_t> sequence(dv.bytes.data(), fmt::kDifSequenceBytes);
    const auto pack = FindAauxSourcePack(sequence);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->pc0(), fmt::kPackAauxSource);
    EXPECT_FALSE(FindAauxSourcePack(sequence.first(fmt::DvAudioBlockOffset(1))));

    test::DropAauxSource(dv.bytes, 0);
    EXPECT_FALSE(FindAauxSourcePack(sequence));
}

TEST(RawDVSplitterFrameSyncBounds, ResynchronisesOnTheHeaderId) {
    struct Case {
        size_t size;
        size_t headerAt;
        std::optional<size_t> found;
    };
    const Case cases[] = {
        {100, 3, 3},             // the first place searched
        {100, 0, std::nullopt},  // the frame's own start is not a resync point
        {100, 96, 96},           // the last place searched: j < size - 3
        {100, 97, std::nullopt},
        {6, 3, std::nullopt},  // too short to search
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size, 0x00);
        std::copy(kDvFrameHeaderId.begin(), kDvFrameHeaderId.end(),
                  bytes.begin() + static_cast<ptrdiff_t>(c.headerAt));
        EXPECT_EQ(FindDvResync(bytes), c.found) << c.size << " bytes, header at " << c.headerAt;
    }
    EXPECT_FALSE(FindDvResync({}));
    // Offsets that only begin like the ID are passed over.
    std::vector<uint8_t> decoys(100, kDvFrameHeaderId[0]);
    std::copy(kDvFrameHeaderId.begin(), kDvFrameHeaderId.end(), decoys.begin() + 60);
    EXPECT_EQ(FindDvResync(decoys), 60u);
}

}  // namespace
}  // namespace UMC
