// The DV generator writes the DIF layout and packs of IEC 61834 and shuffles the PCM it is given
// into the audio blocks so that it reads back unchanged.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "DvAudioShuffle.h"
#include "DvStreamGenerator.h"

namespace streamgen {
namespace {

constexpr size_t kBlock = DvLayout::kBlockSize;
constexpr size_t kSeq = DvLayout::kSequenceSize;

// EXPECT rather than ASSERT, so that the error text is printed and the caller still gets a
// (possibly empty) stream.
std::vector<uint8_t> Generate(const DvStreamOptions& options) {
    std::string error;
    DvStreamGenerator generator(options, &error);
    EXPECT_TRUE(generator.valid()) << error;
    return generator.generate();
}

const uint8_t* Block(const std::vector<uint8_t>& bytes, size_t frame, size_t frameSize, int seq,
                     size_t block) {
    // Frame, then DIF sequence, then block. The frame size is passed in because 525/60 and 625/50
    // frames differ.
    return bytes.data() + frame * frameSize + static_cast<size_t>(seq) * kSeq + block * kBlock;
}

// The pack of a VAUX block (pack i) or subcode block (sync block k).
std::array<uint8_t, 5> Pack(const uint8_t* at) { return {at[0], at[1], at[2], at[3], at[4]}; }
// A VAUX block has a 3-byte ID followed by 5-byte packs.
const uint8_t* VauxPack(const uint8_t* block, size_t i) { return block + 3 + 5 * i; }
// Each subcode sync block takes 8 bytes after the 3-byte block ID, and its pack begins 3 bytes
// into it.
const uint8_t* SubcodePack(const uint8_t* block, size_t k) { return block + 6 + 8 * k; }

TEST(DvGenerator, BlockLayoutOfEverySequence) {
    for (DvSystem system : {DvSystem::System525_60, DvSystem::System625_50}) {
        DvStreamOptions options;
        options.system = system;
        options.frames = 1;
        const auto bytes = Generate(options);
        ASSERT_EQ(bytes.size(), DvLayout::frameSize(system));
        for (int seq = 0; seq < DvLayout::sequences(system); ++seq)
            for (size_t b = 0; b < DvLayout::kBlocksPerSequence; ++b) {
                const uint8_t* block = Block(bytes, 0, bytes.size(), seq, b);
                // Section types by block: 0 is the header, 1–2 are subcode, 3–5 are VAUX, then
                // audio or video. The top three bits of byte 0 hold the type, and the upper nibble
                // of byte 1 holds the sequence number.
                const int expected = b == 0 ? 0 : b < 3 ? 1 : b < 6 ? 2 : DvLayout::isAudioBlock(b) ? 3 : 4;
                ASSERT_EQ(block[0] >> 5, expected) << "seq " << seq << " block " << b;
                ASSERT_EQ(block[1] >> 4, seq);
            }
        // The frame begins with the header block of sequence 0 and its DSF bit.
        EXPECT_EQ(bytes[0], 0x1F);
        EXPECT_EQ(bytes[1], 0x07);
        EXPECT_EQ(bytes[2], 0x00);
        // The DSF bit is 1 only for 625/50.
        EXPECT_EQ(bytes[3] >> 7, system == DvSystem::System625_50 ? 1 : 0);
    }
}

TEST(DvGenerator, VauxAndAauxPacksInTheirPlaces) {
    DvStreamOptions options;
    options.system = DvSystem::System625_50;
    options.wide = true;
    options.audioRate = 44100;
    options.frames = 1;
    options.speed = 0x20;
    const auto bytes = Generate(options);
    for (int seq = 0; seq < 12; ++seq) {
        const bool even = seq % 2 == 0;
        // Even sequences carry these packs in block 5 from pack 9 on, odd sequences in block 3
        // from pack 0.
        const uint8_t* vaux = Block(bytes, 0, bytes.size(), seq, even ? 5 : 3);
        const size_t first = even ? 9 : 0;
        EXPECT_EQ(Pack(VauxPack(vaux, first)), (std::array<uint8_t, 5>{0x60, 0xFF, 0xFF, 0xE0, 0xFF}));
        EXPECT_EQ(VauxPack(vaux, first + 1)[0], 0x61);
        EXPECT_EQ(VauxPack(vaux, first + 1)[2] & 0x07, 2);  // DISP 16:9
        EXPECT_EQ(VauxPack(vaux, first + 1)[3] & 0x03, 0);  // BCS 0
        EXPECT_EQ(VauxPack(vaux, first + 2)[0], 0x62);
        EXPECT_EQ(VauxPack(vaux, first + 3)[0], 0x63);

        const uint8_t* source = Block(bytes, 0, bytes.size(), seq, DvLayout::audioBlock(even ? 3 : 0));
        // The control pack sits in the audio block 16 blocks after the source pack.
        const uint8_t* control = source + 16 * kBlock;
        EXPECT_EQ(source[3], 0x50);
        // 44100 / 25 = 1764 samples per 625/50 frame; AF_SIZE is the excess over 1742, i.e. 22.
        EXPECT_EQ(source[4] & 0x3F, 1764 - 1742);  // AF_SIZE
        EXPECT_EQ(source[5] >> 5 & 0x03, 0);       // CHN: one channel per audio block
        EXPECT_EQ(source[6] >> 5 & 0x01, 1);       // 625/50
        EXPECT_EQ(source[7] & 0x3F, 1 << 3);       // SMP 44.1 kHz, QU 16 bits
        EXPECT_EQ(control[3], 0x51);
        // This is options.speed as set above.
        EXPECT_EQ(control[6], 0x20);
    }
}

TEST(DvGenerator, TimecodeAndRecordingDateInSubcodeAndVaux) {
    DvStreamOptions options;
    options.system = DvSystem::System525_60;
    options.frames = 2;
    options.timecode = {23, 59, 59, 29};
    options.recDateTime = {2031, 12, 31, 23, 59, 59};
    const auto bytes = Generate(options);
    const size_t size = DvLayout::frameSize(options.system);
    const uint8_t* subcode = Block(bytes, 0, size, 0, 1);
    // The time code 23:59:59:29 is stored in BCD with frames first: 0x29 0x59 0x59 0x23.
    EXPECT_EQ(Pack(SubcodePack(subcode, 0)), (std::array<uint8_t, 5>{0x13, 0x29, 0x59, 0x59, 0x23}));
    EXPECT_EQ(Pack(SubcodePack(subcode, 1)), (std::array<uint8_t, 5>{0x62, 0xFF, 0xF1, 0xF2, 0x31}));
    // The time 23:59:59 is stored in BCD with the unused high bits set, e.g. hours 0x23 becomes
    // 0xE3.
    EXPECT_EQ(Pack(SubcodePack(subcode, 2)), (std::array<uint8_t, 5>{0x63, 0xFF, 0xD9, 0xD9, 0xE3}));
    // The same date pack also appears in VAUX block 3 of sequence 1.
    EXPECT_EQ(Pack(VauxPack(Block(bytes, 0, size, 1, 3), 2)), Pack(SubcodePack(subcode, 1)));
    // The next frame: the time code wraps at midnight; the recording time has not reached the
    // next second yet.
    const uint8_t* next = Block(bytes, 1, size, 9, 2);
    // Taken from sequence 9, block 2, pack 3, because the packs repeat throughout the frame.
    EXPECT_EQ(Pack(SubcodePack(next, 3)), (std::array<uint8_t, 5>{0x13, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Pack(SubcodePack(next, 5)), Pack(SubcodePack(subcode, 2)));
}

TEST(DvGenerator, NoInformationAndAbsentPacks) {
    DvStreamOptions options;
    options.frames = 1;
    options.recDateTimeMode = DvPackMode::AllOnes;
    options.timecodeMode = DvPackMode::Absent;
    auto bytes = Generate(options);
    const uint8_t* subcode = Block(bytes, 0, bytes.size(), 3, 2);
    // AllOnes keeps each pack's header byte and fills its data with 0xFF.
    EXPECT_EQ(Pack(SubcodePack(subcode, 0)), (std::array<uint8_t, 5>{0x62, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Pack(SubcodePack(subcode, 1)), (std::array<uint8_t, 5>{0x63, 0xFF, 0xFF, 0xFF, 0xFF}));

    options.recDateTimeMode = DvPackMode::Absent;
    bytes = Generate(options);
    // With both Absent, every pack in the block, header included, reads 0xFF.
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(SubcodePack(Block(bytes, 0, bytes.size(), 3, 2), k)[0], 0xFF);
    EXPECT_EQ(VauxPack(Block(bytes, 0, bytes.size(), 1, 3), 2)[0], 0xFF);
}

// REC TIME pack of a frame as "HH:MM:SS", from the first subcode block.
std::string RecTime(const std::vector<uint8_t>& bytes, size_t frame, size_t frameSize) {
    const uint8_t* pack = SubcodePack(Block(bytes, frame, frameSize, 0, 1), 2);
    char text[16];
    // %02x prints the BCD bytes as decimal digits; the masks remove the flag bits above the
    // digits.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x", pack[4] & 0x3F, pack[3] & 0x7F, pack[2] & 0x7F);
    return text;
}
std::string Timecode(const std::vector<uint8_t>& bytes, size_t frame, size_t frameSize) {
    const uint8_t* pack = SubcodePack(Block(bytes, frame, frameSize, 0, 1), 0);
    char text[16];
    // Unlike RecTime, nothing is masked, so any flag bit set in a byte would show in the text.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", pack[4], pack[3], pack[2], pack[1]);
    return text;
}

TEST(DvGenerator, JumpsAndTakes) {
    DvStreamOptions options;
    options.system = DvSystem::System625_50;
    options.frames = 80;
    options.timecode = {0, 0, 0, 20};
    options.recDateTime = {2024, 2, 28, 23, 59, 58};
    options.takeFrames = 50;
    options.takeGapSeconds = 600;
    DvJump jump;
    jump.frame = 30;
    jump.timecode = DvTimecode{5, 0, 0, 0};
    options.jumps.push_back(jump);
    jump = {};
    jump.frame = 70;
    jump.recDateTime = DvDateTime{2030, 1, 1, 8, 0, 0};
    options.jumps.push_back(jump);
    const auto bytes = Generate(options);
    const size_t size = DvLayout::frameSize(options.system);
    // At 25 frames a second from frame 20, frame 4 is 24 and frame 5 rolls over to 00:00:01:00.
    // Frame 29 is 20 + 29 = 49, that is 1 s and 24 frames, just before the jump at 30.
    EXPECT_EQ(Timecode(bytes, 4, size), "00:00:00:24");
    EXPECT_EQ(Timecode(bytes, 5, size), "00:00:01:00");
    EXPECT_EQ(Timecode(bytes, 29, size), "00:00:01:24");
    EXPECT_EQ(Timecode(bytes, 30, size), "05:00:00:00");
    EXPECT_EQ(Timecode(bytes, 31, size), "05:00:00:01");
    EXPECT_EQ(RecTime(bytes, 24, size), "23:59:58");
    // The recording time starts at 23:59:58, and frames 0–24 share that first second.
    EXPECT_EQ(RecTime(bytes, 25, size), "23:59:59");
    EXPECT_EQ(RecTime(bytes, 49, size), "23:59:59");
    // Take 2 starts 600 s after the last frame of take 1, on the next day.
    EXPECT_EQ(RecTime(bytes, 50, size), "00:09:59");
    // 23:59:59 plus 600 s crosses midnight into the next day.
    const uint8_t* date = SubcodePack(Block(bytes, 50, size, 0, 1), 1);
    // 2024 is a leap year, so the next day after 28 February is the 29th.
    EXPECT_EQ(date[2] & 0x3F, 0x29);  // 29 February
    EXPECT_EQ(RecTime(bytes, 69, size), "00:09:59");
    // Frame 69 is still in take 2's first second; frame 70 shows the jump's date and time.
    EXPECT_EQ(RecTime(bytes, 70, size), "08:00:00");
}

TEST(DvGenerator, RejectsWhatDvCannotCarry) {
    DvStreamOptions options;
    options.audioBits = 12;  // 12-bit needs 32 kHz
    std::string error;
    EXPECT_FALSE(DvStreamGenerator(options, &error).valid());
    EXPECT_FALSE(error.empty());
    // Each case resets the options to their defaults, so exactly one value is out of range.
    options = {};
    options.audioRate = 22050;
    EXPECT_FALSE(DvStreamGenerator(options).valid());
    options = {};
    options.recDateTime.year = 1999;
    EXPECT_FALSE(DvStreamGenerator(options).valid());
    options = {};
    options.system = DvSystem::System625_50;
    // At 25 frames a second, frame numbers run from 0 to 24.
    options.timecode.frames = 25;
    EXPECT_FALSE(DvStreamGenerator(options).valid());
}

TEST(DvAudioShuffleTest, FirstSequenceMatchesTheStandardsTable) {
    // Samples 0..44 (resp. 0..53) of sequence 0, audio blocks 0..8, first unit.
    const std::array<int, 9> t525{0, 15, 30, 10, 25, 40, 5, 20, 35};
    const std::array<int, 9> t625{0, 18, 36, 13, 31, 49, 8, 26, 44};
    for (int k = 0; k < 9; ++k) {
        const auto p525 = DvAudioShuffle::position(DvSystem::System525_60, t525[k]);
        EXPECT_EQ(p525.sequence, 0);
        EXPECT_EQ(p525.block, k);
        EXPECT_EQ(p525.unit, 0);
        // Three units of 54 samples on, the same positions show up in unit 3.
        const auto p625 = DvAudioShuffle::position(DvSystem::System625_50, t625[k] + 54 * 3);
        EXPECT_EQ(p625.sequence, 0);
        EXPECT_EQ(p625.block, k);
        EXPECT_EQ(p625.unit, 3);
    }
}

TEST(DvAudioShuffleTest, TwelveBitCode) {
    // Segment ends of the non-linear code.
    const std::array<std::pair<int, int>, 12> table{{{0, 0},
                                                     {511, 511},
                                                     {512, 512},
                                                     {767, 1022},
                                                     {768, 1024},
                                                     {2047, 32704},
                                                     {-1, -1},
                                                     {-512, -512},
                                                     {-513, -513},
                                                     {-769, -1025},
                                                     {-1793, -16385},
                                                     {-2047, -32641}}};
    for (auto [code, linear] : table)
        EXPECT_EQ(DvAudioShuffle::expand12(uint16_t(code & 0xFFF)), linear) << code;
    // Every code but 0x800 (no information) survives the trip through 16 bits.
    for (int a = -2047; a <= 2047; ++a)
        ASSERT_EQ(DvAudioShuffle::compress12(DvAudioShuffle::expand12(uint16_t(a & 0xFFF))),
                  uint16_t(a & 0xFFF))
            << a;
    // The most negative sample must not produce the no-information code.
    EXPECT_NE(DvAudioShuffle::compress12(-32768), 0x800);
    // In the segment from 512 to 767 the expansion is 2a − 512, and 2 × 756 − 512 = 1000 exactly.
    EXPECT_EQ(DvAudioShuffle::compress12(1000), 756);  // 2a - 512 <= 1000
}

struct AudioCase {
    DvSystem system;
    int rate;
    int bits;
};

class DvAudioRoundTrip : public ::testing::TestWithParam<AudioCase> {};

TEST_P(DvAudioRoundTrip, DeShufflesToTheGivenPcm) {
    const AudioCase& c = GetParam();
    DvStreamOptions options;
    options.system = c.system;
    options.audioRate = c.rate;
    options.audioBits = c.bits;
    options.frames = 5;
    // Full-scale noise-like PCM with distinct samples, so a misplaced sample shows.
    for (int i = 0; i < 4000; ++i) options.pcm.push_back(static_cast<int16_t>((i * 7919) % 65535 - 32767));
    DvStreamGenerator generator(options);
    ASSERT_TRUE(generator.valid());
    std::vector<uint8_t> frame(generator.frameSize());
    int total = 0;
    for (int64_t f = 0; f < options.frames; ++f) {
        generator.nextFrame(frame);
        // The number of samples can change from frame to frame, so the expected size is taken for
        // each frame.
        const int samples = DvAudioShuffle::samplesInFrame(c.system, c.rate, f);
        total += samples;
        std::vector<int16_t> expected = generator.lastFramePcm();
        // Two values per sample period, one for each channel.
        ASSERT_EQ(expected.size(), 2u * samples);
        if (c.bits == 12)
            for (int16_t& s : expected) s = DvAudioShuffle::expand12(DvAudioShuffle::compress12(s));
        // read undoes the shuffle, so any misplaced sample makes the vectors differ.
        ASSERT_EQ(DvAudioShuffle::read(frame, c.system, c.bits, samples), expected) << "frame " << f;
    }
    // Five 525/60 frames carry exactly 5 x 1001 / 30000 s of samples when the rate allows it.
    if (c.system == DvSystem::System525_60 && c.rate == 48000) {
        // 5 × 1001 / 30000 s at 48000 Hz is exactly 8008 samples.
        EXPECT_EQ(total, 8008);
    }
    if (c.system == DvSystem::System625_50) {
        // Five 625/50 frames are 0.2 s, e.g. 44100 / 5 = 8820 samples.
        EXPECT_EQ(total, c.rate / 5);
    }
}

// 12-bit audio appears only at 32 kHz, the only rate the generator accepts for it.
INSTANTIATE_TEST_SUITE_P(Formats, DvAudioRoundTrip,
                         ::testing::Values(AudioCase{DvSystem::System525_60, 48000, 16},
                                           AudioCase{DvSystem::System625_50, 48000, 16},
                                           AudioCase{DvSystem::System525_60, 44100, 16},
                                           AudioCase{DvSystem::System625_50, 44100, 16},
                                           AudioCase{DvSystem::System525_60, 32000, 16},
                                           AudioCase{DvSystem::System525_60, 32000, 12},
                                           AudioCase{DvSystem::System625_50, 32000, 12}));

}  // namespace
}  // namespace streamgen
