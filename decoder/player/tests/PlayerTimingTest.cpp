#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlayerTiming.h"

namespace player {
namespace {

struct ChunkCase {
    size_t bytes;
    int32_t channels;
    int32_t bits;
    int32_t rate;
    int32_t expectedMs;
};

TEST(ChunkDuration, WholeChunksPerSecondAndDegenerateFormats) {
    const ChunkCase cases[] = {
        {7680, 2, 16, 48000, 40},   // 1920 frames: 25 chunks a second
        {3200, 2, 16, 32000, 25},   // 800 frames: 40 chunks a second
        {7680, 2, 16, 44100, 45},   // 1920 frames: 22 whole chunks a second
        {0, 2, 16, 48000, 0},       // empty chunk
        {3, 2, 16, 48000, 0},       // shorter than one sample frame
        {400000, 2, 16, 48000, 0},  // longer than one second
        {7680, 0, 16, 48000, 0},    // no channels
        {7680, 2, 0, 48000, 0},     // no bits
        {7680, 1, 4, 48000, 0},     // less than a byte a sample frame
        {7680, 2, 16, 0, 0},        // no rate
    };
    for (const ChunkCase& c : cases)
        EXPECT_EQ(ChunkDurationMs(c.bytes, c.channels, c.bits, c.rate), c.expectedMs)
            << c.bytes << " bytes, " << c.channels << " ch, " << c.bits << " bits, " << c.rate << " Hz";
}

TEST(PacingWait, DurationLessATenthLessTheWorkAcrossTheCounterWrap) {
    EXPECT_EQ(PacingWaitMs(40, 1000, 1004), 32);
    EXPECT_EQ(PacingWaitMs(40, 1000, 1036), 0);  // the work took the whole chunk
    EXPECT_EQ(PacingWaitMs(40, 1000, 900), 0);   // never a wait of billions after a clock step back
    EXPECT_EQ(PacingWaitMs(40, 0xFFFFFFFEu, 2), 32);
    EXPECT_EQ(PacingWaitMs(0, 1000, 1000), 0);
}

// The render gets its lead first: no pacing until that much sound was handed to it.
TEST(PacingWait, NoneUntilTheRenderHasItsLead) {
    const double almost = kAudioLeadSeconds - 0.001;
    EXPECT_EQ(LeadPacingWaitMs(40, 1000, 1004, 0.0), 0);
    EXPECT_EQ(LeadPacingWaitMs(40, 1000, 1004, almost), 0);
    EXPECT_EQ(LeadPacingWaitMs(40, 1000, 1004, kAudioLeadSeconds), 32);
}

TEST(PcmSeconds, WholeSampleFramesAtTheRate) {
    EXPECT_DOUBLE_EQ(PcmSeconds(7680, 2, 16, 48000), 0.04);
    EXPECT_DOUBLE_EQ(PcmSeconds(7683, 2, 16, 48000), 0.04);  // a partial sample frame counts nothing
    EXPECT_DOUBLE_EQ(PcmSeconds(7680, 0, 16, 48000), 0.0);
    EXPECT_DOUBLE_EQ(PcmSeconds(7680, 2, 4, 48000), 0.0);
    EXPECT_DOUBLE_EQ(PcmSeconds(7680, 2, 16, 0), 0.0);
}

TEST(LateFrameCounter, EverySeventhLateRoundInARowSkipsOnce) {
    LateFrameCounter late;
    std::vector<int> skips;
    for (int round = 1; round <= 14; ++round)
        if (late.Late()) skips.push_back(round);
    EXPECT_EQ(skips, (std::vector<int>{7, 14}));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(late.Late());
    late.OnTime();  // a round on time starts the count again
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(late.Late());
    EXPECT_TRUE(late.Late());
}

TEST(RenderTimeAverage, MeanOfTheLastThreeStartingAtAMillisecond) {
    RenderTimeAverage average;
    EXPECT_DOUBLE_EQ(average.Mean(), 0.001);
    average.Add(0.004);
    EXPECT_DOUBLE_EQ(average.Mean(), 0.002);
    average.Add(0.004);
    average.Add(0.004);
    average.Add(0.010);
    EXPECT_DOUBLE_EQ(average.Mean(), 0.006);
}

TEST(LevelPeaks, LargestMagnitudePerChannelIncludingTheMostNegativeSample) {
    const int16_t samples[] = {100, -200, -32768, 5, 7, 32767, 1};  // the odd last sample is no pair
    std::vector<uint8_t> bytes(sizeof samples);
    std::memcpy(bytes.data(), samples, sizeof samples);
    const LevelPeaks peaks = PeaksOf(bytes.data(), bytes.size());
    EXPECT_EQ(peaks.left, 32768);
    EXPECT_EQ(peaks.right, 32767);
    EXPECT_EQ(PeaksOf(nullptr, 16).left, 0);
}

}  // namespace
}  // namespace player
