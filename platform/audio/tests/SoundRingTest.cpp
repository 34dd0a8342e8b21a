/*
 * These tests drive a SoundRing against a ManualAudioOutput. The fixture opens the output in a
 * device format and creates a ring sized in whole frames. Each test writes bytes into the ring,
 * starts it, and pulls blocks of frames from the output to compare what was heard. It then checks
 * the cursors: play and write are byte offsets inside the ring, and the Total counters are bytes
 * counted without wrapping. The cases cover refused formats and sizes, silence while stopped, rate
 * changes with interpolation, volume in hundredths of a decibel, mixdown of extra channels and
 * 8-bit input.
 */
#include "SoundRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "ManualAudioBackend.h"
#include "PcmSamples.h"

namespace plat {
namespace {

struct SoundRingTest : ::testing::Test {
    ManualAudioOutput output;
    // The ring size is given in frames and turned into bytes with the ring's own frame size, so 64
    // frames of kStereo16 become 256 bytes; EXPECT_EQ lets a failed open be reported without
    // ending the test before the ring is created.
    std::unique_ptr<SoundRing> open(const AudioFormat& ring, const AudioFormat& device, uint32_t frames) {
        EXPECT_EQ(output.open(device), AudioResult::Ok);
        return SoundRing::create(output, ring, frames * static_cast<uint32_t>(ring.frameBytes()));
    }
};

TEST_F(SoundRingTest, RefusesFormatsAndSizesItCannotPlay) {
    AudioResult r = AudioResult::Ok;
    // 600 bytes is 150 whole frames of four bytes, so this refusal comes from the format itself,
    // not the size.
    EXPECT_EQ(SoundRing::create(output, {2, 48000, 3}, 600, &r), nullptr);
    EXPECT_EQ(r, AudioResult::InvalidFormat);
    // 72 bytes is four whole frames of nine 2-byte channels, so again only the format is refused.
    EXPECT_EQ(SoundRing::create(output, {9, 48000, 2}, 18 * 4, &r), nullptr);
    EXPECT_EQ(SoundRing::create(output, kStereo16, 4098, &r), nullptr);  // not whole frames
    // A zero-byte ring is refused as well, even though zero is a multiple of the frame size.
    EXPECT_EQ(SoundRing::create(output, kStereo16, 0, &r), nullptr);
    // 4096 bytes is 1024 frames; success also sets the result back to Ok.
    EXPECT_NE(SoundRing::create(output, kStereo16, 4096, &r), nullptr);
    EXPECT_EQ(r, AudioResult::Ok);
}

TEST_F(SoundRingTest, StoppedRingPlaysSilenceAndKeepsItsCursors) {
    auto ring = open(kStereo16, kStereo16, 64);
    std::vector<int16_t> ramp(128);
    std::iota(ramp.begin(), ramp.end(), 1);
    ring->write(0, bytesOf(ramp).data(), 256);
    // Pulling 16 frames while stopped yields 32 zero samples, and the bytes written at offset 0
    // are left unread.
    auto out = samplesOf(output.pull(16));
    EXPECT_EQ(out, std::vector<int16_t>(32, 0));
    EXPECT_EQ(ring->cursors().play, 0u);
    EXPECT_EQ(ring->cursors().write, 0u);
}

TEST_F(SoundRingTest, PlaysTheRingRoundExactlyAtTheDeviceRate) {
    auto ring = open(kStereo16, kStereo16, 64);
    std::vector<int16_t> ramp(128);
    std::iota(ramp.begin(), ramp.end(), 1);
    // The 128-sample ramp fills the 64-frame ring exactly, so the write accepts all 256 bytes.
    ASSERT_EQ(ring->write(0, bytesOf(ramp).data(), 256), 256u);
    ring->play();
    std::vector<int16_t> heard;
    for (int i = 0; i < 6; ++i) {
        auto block = samplesOf(output.pull(24));
        heard.insert(heard.end(), block.begin(), block.end());
    }
    // Six pulls of 24 frames read 144 frames, more than two laps of 64, so the modulo shows the
    // ring wrapping twice with no gap or repeat.
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], ramp[i % ramp.size()]) << i;
    // 144 frames played: the last block started at frame 120 = 56 and ended at 144 = 16.
    EXPECT_EQ(ring->cursors().play, 56u * 4);
    EXPECT_EQ(ring->cursors().write, 16u * 4);
    // Counted on without wrapping, the laps show.
    EXPECT_EQ(ring->cursors().playTotal, 120u * 4);
    EXPECT_EQ(ring->cursors().writeTotal, 144u * 4);
}

TEST_F(SoundRingTest, WriteStopsAtTheEndOfTheRingAndSilenceIsZero) {
    auto ring = open(kStereo16, kStereo16, 8);
    std::vector<uint8_t> ones(64, 0x11);
    // From offset 24 only 8 bytes remain before the ring's 32-byte end, so the write is cut there
    // rather than wrapping.
    EXPECT_EQ(ring->write(24, ones.data(), 64), 8u);
    // Offset 32 is the ring's end, so nothing is written.
    EXPECT_EQ(ring->write(32, ones.data(), 4), 0u);
    ring->write(0, ones.data(), 32);
    // A null source writes zeros: bytes 8..15 are cleared, which the pull below sees as out[8] and
    // out[15] being 0 while out[0] keeps 0x11.
    EXPECT_EQ(ring->write(8, nullptr, 8), 8u);
    ring->play();
    auto out = output.pull(4);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[15], 0);
}

TEST_F(SoundRingTest, FrequencyChangesTheReadingPace) {
    auto ring = open(kStereo16, kStereo16, 64);
    std::vector<int16_t> ramp(128);
    // Frame f holds 100*f on both channels, so a heard value divided by 100 gives the ring
    // position it was read from.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(100 * (i / 2));
    ring->write(0, bytesOf(ramp).data(), 256);
    ring->play();
    ASSERT_EQ(ring->setFrequency(96000), AudioResult::Ok);
    auto doubled = samplesOf(output.pull(8));
    // At 96000 against a 48000 device the step is 2, so output frame 1 reads ring frame 2, value
    // 200; eight output frames move the write cursor 16 frames.
    EXPECT_EQ(doubled[2], 200);  // every other frame
    EXPECT_EQ(ring->cursors().write, 16u * 4);
    ring->setPosition(0);
    ring->setFrequency(24000);
    auto halved = samplesOf(output.pull(4));
    // At 24000 the step is 0.5: output frames read ring positions 0, 0.5, 1, 1.5, so frame 1 is
    // half-way between 0 and 100 and frame 2 is 100.
    EXPECT_EQ(halved[2], 50);  // interpolated half-way
    EXPECT_EQ(halved[4], 100);
    EXPECT_EQ(ring->cursors().write, 2u * 4);
    EXPECT_EQ(ring->cursors().writeTotal, 2u * 4);  // counted again from the new position
    // A refused frequency leaves the previous one, 24000, in place.
    EXPECT_EQ(ring->setFrequency(50), AudioResult::InvalidFormat);
    EXPECT_EQ(ring->frequency(), 24000);
}

// While the preview adjusts its speed the ring is read at a fractional step: each output sample is
// the two nearest frames interpolated at the read phase, scaled by the volume and rounded half away
// from zero, across the ring's end and across the output's blocks.
TEST_F(SoundRingTest, AFractionalStepInterpolatesScalesAndRoundsEverySample) {
    struct Case {
        int frequency;
        int32_t volume;
    };
    // Steps are 1.01, 0.99, about 2.08 and exactly 1; the last one reads only whole frames and so
    // takes the frac == 0 path for every frame.
    const Case cases[] = {{48480, 0}, {47520, -600}, {100007, -2000}, {48000, -600}};
    const std::vector<int16_t> frames = {-32768, 32767, 32767, -32768, -3, 5,  1000,
                                         -1000,  12345, -7,    0,      1,  -1, 0};
    // Fourteen samples make a 7-frame ring, small enough that 40 output frames wrap it several
    // times.
    const uint32_t count = static_cast<uint32_t>(frames.size() / 2);
    for (const Case& c : cases) {
        auto ring = open(kStereo16, kStereo16, count);
        ring->write(0, bytesOf(frames).data(), count * 4);
        ring->setVolume(c.volume);
        ASSERT_EQ(ring->setFrequency(c.frequency), AudioResult::Ok);
        ring->play();
        // Two pulls of 17 and 23 frames split the output, so the read phase must carry across the
        // block boundary.
        std::vector<int16_t> heard = samplesOf(output.pull(17));
        const std::vector<int16_t> more = samplesOf(output.pull(23));
        heard.insert(heard.end(), more.begin(), more.end());

        const float gain = static_cast<float>(gainOfVolume(c.volume));
        const double step = c.frequency / 48000.0;
        double phase = 0;
        uint64_t read = 0;
        for (size_t k = 0; k < heard.size() / 2; ++k) {
            // The phase is narrowed to float so the expected values use the same single-precision
            // interpolation the ring is expected to use.
            const float frac = static_cast<float>(phase);
            for (size_t ch = 0; ch < 2; ++ch) {
                const float a = frames[(read % count) * 2 + ch], b = frames[((read + 1) % count) * 2 + ch];
                const float v = frac == 0.0f ? a : a + frac * (b - a);
                // std::lround rounds half away from zero, matching the rounding named above.
                ASSERT_EQ(heard[k * 2 + ch], static_cast<int16_t>(std::lround(v * gain)))
                    << c.frequency << " " << c.volume << " frame " << k << " channel " << ch;
            }
            phase += step;
            // read counts whole frames consumed without wrapping: with step 1.01, after one frame
            // the phase is 1.01, read becomes 1 and the phase keeps 0.01.
            read += static_cast<uint64_t>(std::floor(phase));
            phase -= std::floor(phase);
        }
        // The write cursor runs ahead of the reads by whole frames only: its total is read frames
        // times 4 bytes, and its offset is that total taken modulo the ring.
        EXPECT_EQ(ring->cursors().writeTotal, read * 4) << c.frequency;
        EXPECT_EQ(ring->cursors().write, (read % count) * 4) << c.frequency;
        // The ring is destroyed before the output is closed, so the next case's open() starts from
        // a closed output and a new ring.
        ring.reset();
        output.close();
    }
}

TEST_F(SoundRingTest, VolumeIsHundredthsOfDecibelsClamped) {
    struct Case {
        int32_t set;
        int32_t stored;
        int16_t heard;  // of a 10000 sample
    };
    // Decibels times 100 give gain 10^(set/2000): -600 gives 0.501 and 5012, -2000 gives 0.1 and
    // 1000, -10000 gives 1e-5, which rounds 10000 to 0; values below -10000 and above 0 are stored
    // clamped.
    const Case cases[] = {{0, 0, 10000},       {-600, -600, 5012},  {-2000, -2000, 1000},
                          {-10000, -10000, 0}, {-20000, -10000, 0}, {500, 0, 10000}};
    auto ring = open(kStereo16, kStereo16, 4);
    std::vector<int16_t> loud(8, 10000);
    ring->write(0, bytesOf(loud).data(), 16);
    ring->play();
    for (const auto& c : cases) {
        ring->setVolume(c.set);
        EXPECT_EQ(ring->volume(), c.stored) << c.set;
        // Every ring frame holds 10000, so each one-frame pull shows the volume just set, wherever
        // the play cursor stands.
        EXPECT_EQ(samplesOf(output.pull(1))[0], c.heard) << c.set;
    }
}

TEST_F(SoundRingTest, MoreChannelsThanTheOutputAreMixedDown) {
    // 5.1 into stereo: FL FR FC LFE BL BR.
    auto ring = open({6, 48000, 2}, kStereo16, 4);
    std::vector<int16_t> frame = {1000, -1000, 2000, 30000, 0, 0};
    std::vector<int16_t> frames;
    for (int i = 0; i < 4; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
    ring->write(0, bytesOf(frames).data(), static_cast<uint32_t>(frames.size() * 2));
    ring->play();
    auto out = samplesOf(output.pull(2));
    // Left takes FL plus 0.7071 of FC, divided by 1 + 2*0.7071; LFE's 30000 appears nowhere in the
    // expected values, and BL and BR are zero here.
    const double norm = 1 + 2 * 0.70710678;
    EXPECT_EQ(out[0], static_cast<int16_t>(std::lround((1000 + 0.70710678 * 2000) / norm)));
    // (-1000 + 1414.2) / 2.4142 is about 171.6, so out[1] is 172, while out[0] comes to exactly
    // 1000.
    EXPECT_EQ(out[1], static_cast<int16_t>(std::lround((-1000 + 0.70710678 * 2000) / norm)));
    // The ring counts six-channel frames.
    EXPECT_EQ(ring->cursors().write, 2u * 12);
}

TEST_F(SoundRingTest, EightBitRingIntoSixteenBitOutput) {
    auto ring = open({1, 48000, 1}, {2, 48000, 2}, 4);
    const uint8_t u8[4] = {128, 129, 127, 255};
    ring->write(0, u8, 4);
    ring->play();
    auto out = samplesOf(output.pull(4));
    // Unsigned 8-bit samples become (u - 128) * 256, copied to both channels: 129 gives 256, 127
    // gives -256 and 255 gives 32512.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 256, 256, -256, -256, 32512, 32512}));
}

}  // namespace
}  // namespace plat
