#include "DvFormatDetection.h"
#include "DvTestSupport.h"

namespace capture::test {
namespace {

using streamgen::DvSystem;

struct FirstDetectionCase {
    DvSystem system;
    bool wide;
    int audioRate;
    int audioBits;
    Statuses expected;
};

class DvFirstDetection : public DvAnalysisTest, public ::testing::WithParamInterface<FirstDetectionCase> {};

TEST_P(DvFirstDetection, PostsEveryValueOnceInOrder) {
    const FirstDetectionCase& c = GetParam();
    auto options = DvOptions(c.system, 1);
    options.wide = c.wide;
    options.audioRate = c.audioRate;
    options.audioBits = c.audioBits;
    const auto frame = GenerateDv(options);
    TestRing ring(400'000);
    const uint32_t end = ring.put(0, frame);

    EXPECT_TRUE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_EQ(statuses(), c.expected);
    EXPECT_EQ(state.packBits, kDvPacksComplete);
    EXPECT_EQ(format.formatCode, c.expected.back().second);

    // Known from now on: nothing is read or posted again.
    found.clear();
    EXPECT_TRUE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_TRUE(statuses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DvFirstDetection,
    ::testing::Values(
        FirstDetectionCase{
            DvSystem::System625_50,
            false,
            48000,
            16,
            {{12, 720}, {13, 576}, {19, 25'000'000}, {15, 3}, {14, 2}, {22, 1'536'000}, {23, 17}}},
        FirstDetectionCase{
            DvSystem::System525_60,
            true,
            44100,
            16,
            {{12, 720}, {13, 480}, {19, 25'000'000}, {15, 4}, {14, 3}, {22, 1'411'200}, {23, 16}}},
        // 32 kHz 12-bit four-channel audio: 12 x 32,000 x 4.
        FirstDetectionCase{
            DvSystem::System525_60,
            false,
            32000,
            12,
            {{12, 720}, {13, 480}, {19, 25'000'000}, {15, 4}, {14, 2}, {22, 1'536'000}, {23, 16}}}));

TEST_F(DvAnalysisTest, DetectionGoesOnOverPollsAndPostsEachValueOnce) {
    // The first poll ends after the VAUX blocks of sequence 0, before any audio block.
    const auto frame = GenerateDv(DvOptions(DvSystem::System625_50, 1));
    TestRing ring(400'000);
    const uint32_t end = ring.put(0, frame);
    const uint32_t split = 6 * 80;

    EXPECT_FALSE(DetectDvFormat(ring.view, 0, split, format, state, found, scratch));
    EXPECT_EQ(statuses(), (Statuses{{12, 720}, {13, 576}, {19, 25'000'000}, {15, 3}, {14, 2}}));
    EXPECT_EQ(state.packBits, kDvPackVaux);

    found.clear();
    EXPECT_TRUE(DetectDvFormat(ring.view, split, end, format, state, found, scratch));
    EXPECT_EQ(statuses(), (Statuses{{22, 1'536'000}, {23, 17}}));
}

TEST_F(DvAnalysisTest, VauxValuesArePostedOnlyWhenTheyChange) {
    // A stream without AAUX source packs never completes detection; its VAUX values are posted
    // once, not on every VAUX block of every poll.
    auto frames = GenerateDv(DvOptions(DvSystem::System525_60, 2));
    for (size_t at = 0; at + 80 <= frames.size(); at += 80)
        if ((frames[at] >> 5) == 3 && frames[at + 3] == 0x50) frames[at + 3] = 0xFF;
    TestRing ring(400'000);
    const uint32_t end = ring.put(0, frames);
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_FALSE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_EQ(statuses(), (Statuses{{12, 720}, {13, 480}, {19, 25'000'000}, {15, 4}, {14, 2}}));

    // After a detection reset the values are new again.
    format.reset();
    state.reset();
    found.clear();
    EXPECT_FALSE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_EQ(statuses().size(), 5u);
}

TEST_F(DvAnalysisTest, StypeTwoPostsRateButNoPictureSize) {
    auto block = MakeBlock(fmt::DifSection::Vaux);
    PutPack(block, 3, {0x60, 0xFF, 0xFF, 0xE2, 0xFF});  // 625/50, STYPE 2
    PutPack(block, 8, {0x61, 0x3F, 0xCA, 0xFC, 0xFF});  // DISP 2
    EXPECT_TRUE(ParseDvVauxBlock(fmt::DifBlock(block), format, state, found));
    EXPECT_EQ(statuses(), (Statuses{{19, 25'000'000}, {15, 3}, {14, 3}}));
    EXPECT_EQ(format.width, -1);
    EXPECT_EQ(format.height, -1);
    EXPECT_EQ(format.frameRate, 3);
}

TEST_F(DvAnalysisTest, VauxControlPackOfAnotherBroadcastSystemIsPassedOver) {
    auto block = MakeBlock(fmt::DifSection::Vaux);
    PutPack(block, 3, {0x61, 0x3F, 0xCA, 0xFE, 0xFF});  // BCS 2, DISP 2
    PutPack(block, 8, {0x60, 0xFF, 0xFF, 0xC0, 0xFF});
    PutPack(block, 13, {0x61, 0x3F, 0xC8, 0xFC, 0xFF});  // BCS 0, DISP 0
    EXPECT_TRUE(ParseDvVauxBlock(fmt::DifBlock(block), format, state, found));
    EXPECT_EQ(format.aspect, ASPECT_4_3);

    // Only the 0x60 pack: not both, result 0.
    auto sourceOnly = MakeBlock(fmt::DifSection::Vaux);
    PutPack(sourceOnly, 73, {0x60, 0xFF, 0xFF, 0xC0, 0xFF});  // the block's last pack position
    EXPECT_FALSE(ParseDvVauxBlock(fmt::DifBlock(sourceOnly), format, state, found));
    // A block of another section is not a VAUX block, whatever its bytes.
    auto audio = block;
    audio[0] = 0x76;
    EXPECT_FALSE(ParseDvVauxBlock(fmt::DifBlock(audio), format, state, found));
}

struct AauxCase {
    uint8_t pc2;
    uint8_t pc4;
    int32_t bitrate;
};

class DvAauxSource : public DvAnalysisTest, public ::testing::WithParamInterface<AauxCase> {};

TEST_P(DvAauxSource, BitRateIsBitsTimesRateTimesChannels) {
    auto block = MakeBlock(fmt::DifSection::Audio);
    PutPack(block, 3, {0x50, 0xD8, GetParam().pc2, 0xC0, GetParam().pc4});
    EXPECT_TRUE(ParseDvAauxBlock(fmt::DifBlock(block), state, found));
    EXPECT_EQ(statuses(), (Statuses{{22, GetParam().bitrate}}));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DvAauxSource,
    ::testing::Values(AauxCase{0x10, 0xC0, 16 * 48000 * 2},  // CHN 0: one channel per audio block
                      AauxCase{0x10, 0xC8, 16 * 44100 * 2},
                      // 32 kHz 16-bit stereo: the middle bit of SMP is not a channel count.
                      AauxCase{0x10, 0x10, 16 * 32000 * 2},
                      AauxCase{0x30, 0xD1, 12 * 32000 * 4},  // CHN 1: two channels per audio block
                      AauxCase{0x10, 0xC2, 20 * 48000 * 2},
                      AauxCase{0x10, 0xF8, 16 * 48000 * 2}));  // reserved SMP reads as 48 kHz

TEST_F(DvAnalysisTest, AauxBlockNeedsTheSourcePack) {
    auto control = MakeBlock(fmt::DifSection::Audio);
    PutPack(control, 3, {0x51, 0x3F, 0xCF, 0xE4, 0xFF});
    EXPECT_FALSE(ParseDvAauxBlock(fmt::DifBlock(control), state, found));
    auto video = MakeBlock(fmt::DifSection::Video);
    PutPack(video, 3, {0x50, 0xD8, 0x10, 0xC0, 0xC0});
    EXPECT_FALSE(ParseDvAauxBlock(fmt::DifBlock(video), state, found));
    EXPECT_TRUE(statuses().empty());
}

TEST_F(DvAnalysisTest, AnnounceOnlyWhileTheFormatIsUnknown) {
    const auto frame = GenerateDv(DvOptions(DvSystem::System525_60, 1));
    TestRing ring(400'000);
    const uint32_t end = ring.put(0, frame);

    AnnounceDvFormat(ring.view, 0, end, format, state, found, scratch);
    EXPECT_EQ(statuses(), (Statuses{{12, 720}, {13, 480}, {19, 25'000'000}, {15, 4}, {14, 2}, {23, 16}}));
    EXPECT_EQ(format.formatCode, FORMAT_DV_480_60I);
    EXPECT_EQ(state.packBits, 0);  // detection itself is not advanced

    found.clear();
    AnnounceDvFormat(ring.view, 0, end, format, state, found, scratch);
    EXPECT_TRUE(statuses().empty());

    // Detection still completes and confirms the format.
    EXPECT_TRUE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_EQ(statuses(), (Statuses{{22, 1'536'000}, {23, 16}}));
}

TEST(DvFormatCode, FromFrameRateAndPulldown) {
    EXPECT_EQ(DvFormatCodeForRate(FRAMERATE_25, -1), FORMAT_DV_576_50I);
    EXPECT_EQ(DvFormatCodeForRate(FRAMERATE_29_97, -1), FORMAT_DV_480_60I);
    EXPECT_EQ(DvFormatCodeForRate(FRAMERATE_30, -1), FORMAT_DV_480_60I);
    EXPECT_EQ(DvFormatCodeForRate(FRAMERATE_23_976, 1), FORMAT_DV_480_24P);
    EXPECT_EQ(DvFormatCodeForRate(FRAMERATE_23_976, -1), std::nullopt);
}

TEST_F(DvAnalysisTest, FailedFormatDecisionIsNotReportedAsKnownLater) {
    // The VAUX packs were seen earlier, but the stored rate gives no format (as when another
    // stream kind's analysis left one behind); the audio block completes the pack bits.
    auto audio = MakeBlock(fmt::DifSection::Audio);
    PutPack(audio, 3, {0x50, 0xD8, 0x10, 0xC0, 0xC0});
    TestRing ring(800);
    const uint32_t end = ring.put(0, audio);
    state.packBits = kDvPackVaux;
    format.frameRate = FRAMERATE_23_976;
    format.detected = 1;

    EXPECT_FALSE(DetectDvFormat(ring.view, 0, end, format, state, found, scratch));
    EXPECT_EQ(format.detected, 0);
    EXPECT_EQ(format.formatCode, FORMAT_UNKNOWN);
    EXPECT_EQ(statuses(), (Statuses{{22, 1'536'000}}));  // no format code
    // The next poll, without new packs, still does not know the format.
    EXPECT_FALSE(DetectDvFormat(ring.view, 0, 0, format, state, found, scratch));
}

}  // namespace
}  // namespace capture::test
