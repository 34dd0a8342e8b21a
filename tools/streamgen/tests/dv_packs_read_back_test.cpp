// The DV packs and profiles read back from the generator's frames: the format layer's parsers
// find what the generator wrote where it wrote it.
#include <gtest/gtest.h>

#include <algorithm>

#include "ByteReader.h"
#include "DvPacks.h"
#include "DvProfile.h"
#include "DvStreamGenerator.h"

namespace streamgen {
namespace {

using namespace fmt;

std::vector<uint8_t> GenerateDv(DvStreamOptions options) {
    std::string error;
    DvStreamGenerator generator(std::move(options), &error);
    EXPECT_TRUE(generator.valid()) << error;
    return generator.generate();
}

std::vector<uint8_t> GenerateFrames(DvSystem system, int frames) {
    DvStreamOptions options;
    options.system = system;
    options.frames = frames;
    return GenerateDv(options);
}

TEST(DvPacks, FindVauxPackOfAFrame) {
    DvStreamOptions options;
    options.system = DvSystem::System625_50;
    options.frames = 1;
    options.recDateTime = {2025, 11, 30, 7, 8, 9};
    const auto frame = GenerateDv(options);
    const auto date = FindVauxPack(frame, kPackRecDate);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->pc2() & 0x3F, 0x30);  // day
    EXPECT_EQ(date->pc3() & 0x1F, 0x11);  // month
    EXPECT_EQ(date->pc4(), 0x25);         // year
    const auto time = FindVauxPack(frame, kPackRecTime);
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->pc4() & 0x3F, 0x07);
    EXPECT_FALSE(FindVauxPack(frame, 0x64).has_value());
}

// A generated frame of each system is found by its header block, and is exactly as long as its
// profile says; anything that is not a frame's first block names no profile.
TEST(DvProfile, HeaderBlockNamesTheProfileOfItsFrame) {
    for (const DvSystem system : {DvSystem::System525_60, DvSystem::System625_50}) {
        const auto frames = GenerateFrames(system, 2);
        const DvProfile* profile = DvProfileOfHeaderBlock(frames);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->system, system);
        ASSERT_EQ(frames.size(), 2u * profile->frameBytes);
        EXPECT_EQ(DvProfileOfHeaderBlock(std::span(frames).subspan(profile->frameBytes)), profile);
        EXPECT_EQ(DvProfileOfFrameBytes(profile->frameBytes), profile);
        EXPECT_EQ(DvProfileOfVideoSystem(profile->videoSystem), profile);
        // Sequence 1's header block, a subcode block and a cut-short header are no frame start.
        EXPECT_EQ(DvProfileOfHeaderBlock(std::span(frames).subspan(kDifSequenceBytes)), nullptr);
        EXPECT_EQ(DvProfileOfHeaderBlock(std::span(frames).subspan(DifBlock::kSize)), nullptr);
        EXPECT_EQ(DvProfileOfHeaderBlock(std::span(frames).first(DifBlock::kSize - 1)), nullptr);
    }
    EXPECT_EQ(DvProfileOfVideoSystem(2), nullptr);
    EXPECT_EQ(DvProfileOfVideoSystem(-1), nullptr);
    EXPECT_EQ(DvProfileOfFrameBytes(130000), nullptr);
}

// The probe's check of a header block: each sequence's header block is known by its number and by
// no other, whatever its FSC bit and fourth byte; other blocks are no header.
TEST(DifBlock, HeaderIdNamesItsSequence) {
    for (const DvSystem system : {DvSystem::System525_60, DvSystem::System625_50}) {
        const auto frame = GenerateFrames(system, 1);
        const DvProfile& profile = DvProfileFor(system);
        ASSERT_EQ(frame.size(), profile.frameBytes);
        EXPECT_TRUE(std::equal(kDifFrameHeaderId.begin(), kDifFrameHeaderId.end(), frame.begin()));
        auto wordAt = [&](size_t offset) { return ByteReader(std::span(frame).subspan(offset)).u32be(); };
        for (uint32_t seq = 0; seq < profile.sequences; ++seq) {
            const uint32_t word = wordAt(seq * kDifSequenceBytes);
            EXPECT_TRUE(IsDifHeaderIdOfSequence(word, seq)) << seq;
            EXPECT_TRUE(IsDifHeaderIdOfSequence(word ^ 0x000800FFu, seq)) << seq;  // FSC, fourth byte
            EXPECT_FALSE(IsDifHeaderIdOfSequence(word, (seq + 1) % profile.sequences)) << seq;
        }
        EXPECT_FALSE(IsDifHeaderIdOfSequence(wordAt(DifBlock::kSize), 0));  // a subcode block
    }
}

}  // namespace
}  // namespace streamgen
