// The sound of DV frames: sizes by rate, system and AF_SIZE, the 12-bit path, frames without
// sound, the 12-bit code's seams, and the de-shuffled PCM against what the stream generator put
// in and against FFmpeg's DV demuxer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "DvAudioExtractor.h"
#include "DvFixture.h"
#include "FfmpegInput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace UMC {
namespace {

using fmt::DvSystem;

DvAudioFormat FormatOf(DvSystem system, int rate, int bits, uint8_t chn = 0) {
    return DvAudioFormat{system, rate, bits, chn};
}

struct SizeCase {
    const char* name;
    DvSystem system;
    int rate;
    int bits;
    uint8_t afSize;
    size_t pairs;
};

TEST(RawDVSplitterAudio, SampleCountsFollowTheAauxSourcePack) {
    const SizeCase cases[] = {
        {"ntsc_48k_af20", DvSystem::System525_60, 48000, 16, 20, 1600},
        {"pal_48k_af24", DvSystem::System625_50, 48000, 16, 24, 1920},
        {"ntsc_44k_af0", DvSystem::System525_60, 44100, 16, 0, 1452},
        {"pal_44k_af22", DvSystem::System625_50, 44100, 16, 22, 1764},
        {"ntsc_32k_af15", DvSystem::System525_60, 32000, 16, 15, 1068},
        {"pal_32k_af16", DvSystem::System625_50, 32000, 16, 16, 1280},
        {"ntsc_32k_12bit_af14", DvSystem::System525_60, 32000, 12, 14, 1067},
        {"pal_32k_12bit_af16", DvSystem::System625_50, 32000, 12, 16, 1280},
        // More than the blocks hold: only what they hold.
        {"pal_48k_af63", DvSystem::System625_50, 48000, 16, 63, 1944},
    };
    DvAudioExtractor extractor;
    for (const SizeCase& c : cases) {
        test::DvFixture dv = test::MakeDv(c.system, 1, c.rate, c.bits);
        test::SetAfSize(dv.bytes, 0, fmt::DvProfileFor(c.system).sequences, c.afSize);
        const uint8_t chn = c.bits == 12 ? 1 : 0;
        EXPECT_EQ(extractor.Extract(dv.bytes, FormatOf(c.system, c.rate, c.bits, chn)), c.pairs * 4)
            << c.name;
    }
}

TEST(RawDVSplitterAudio, FramesWithoutTheirSoundYieldNone) {
    DvAudioExtractor extractor;
    test::DvFixture dv = test::MakeDv(DvSystem::System525_60, 1, 32000, 12);
    // 12-bit sound is read only when each block carries two channels.
    EXPECT_EQ(extractor.Extract(dv.bytes, FormatOf(DvSystem::System525_60, 32000, 12, 0)), 0u);
    EXPECT_GT(extractor.Extract(dv.bytes, FormatOf(DvSystem::System525_60, 32000, 12, 1)), 0u);
    // Shorter than a frame of the format's system.
    EXPECT_EQ(extractor.Extract(std::span<const uint8_t>(dv.bytes).first(dv.frameSize - 1),
                                FormatOf(DvSystem::System525_60, 32000, 12, 1)),
              0u);
    EXPECT_EQ(extractor.Extract(dv.bytes, FormatOf(DvSystem::System625_50, 32000, 12, 1)), 0u);
    // No AAUX source pack in the first sequence.
    test::DropAauxSource(dv.bytes, 0);
    EXPECT_EQ(extractor.Extract(dv.bytes, FormatOf(DvSystem::System525_60, 32000, 12, 1)), 0u);
}

TEST(RawDVSplitterAudio, Expand12To16AtEverySeam) {
    struct Case {
        int32_t code;
        int16_t sample;
    };
    const Case cases[] = {
        {0, 0},         {511, 511},      {512, 512},      {767, 1022},     {768, 1024},    {1023, 2044},
        {1024, 2048},   {1279, 4088},    {1280, 4096},    {1535, 8176},    {1536, 8192},   {1791, 16352},
        {1792, 16384},  {2047, 32704},   {-1, -1},        {-512, -512},    {-513, -513},   {-768, -1023},
        {-769, -1025},  {-1024, -2045},  {-1025, -2049},  {-1280, -4089},  {-1281, -4097}, {-1536, -8177},
        {-1537, -8193}, {-1792, -16353}, {-1793, -16385}, {-2048, -32705},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt::DvExpand12To16(c.code), c.sample) << c.code;
    // Every code agrees with the stream generator's own expansion.
    for (int32_t code = -2048; code < 2048; ++code)
        ASSERT_EQ(fmt::DvExpand12To16(code),
                  streamgen::DvAudioShuffle::expand12(static_cast<uint16_t>(code & 0xFFF)))
            << code;
}

TEST(RawDVSplitterAudio, DeShuffleTableMatchesTheShuffling) {
    const uint32_t first525[] = {0, 15, 30, 10, 25, 40, 5, 20, 35};
    const uint32_t first625[] = {0, 18, 36, 13, 31, 49, 8, 26, 44};
    for (uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(fmt::DvAudioSampleNumber(DvSystem::System525_60, 0, k, 0), first525[k]);
        EXPECT_EQ(fmt::DvAudioSampleNumber(DvSystem::System625_50, 0, k, 0), first625[k]);
        // The second half of the sequences repeats the first for the other channel.
        EXPECT_EQ(fmt::DvAudioSampleNumber(DvSystem::System525_60, 5, k, 3), first525[k] + 3 * 45);
        EXPECT_EQ(fmt::DvAudioSampleNumber(DvSystem::System625_50, 6, k, 2), first625[k] + 2 * 54);
    }
}

struct SoundCase {
    const char* name;
    DvSystem system;
    int rate;
    int bits;
};

class RawDVSplitterSound : public ::testing::TestWithParam<SoundCase> {
protected:
    void TearDown() override {
        if (!m_path.empty()) std::filesystem::remove(m_path);
    }
    std::string m_path;
};

// The PCM of each frame is the PCM the generator put in, and the whole stream's sound is what
// FFmpeg's DV demuxer takes out of the same file.
TEST_P(RawDVSplitterSound, EqualsTheSourceAndFfmpegsDemuxer) {
    const SoundCase& c = GetParam();
    constexpr int kFrames = 6;
    const test::DvFixture dv = test::MakeDv(c.system, kFrames, c.rate, c.bits);
    DvAudioExtractor extractor;
    std::vector<int16_t> ours;
    for (int i = 0; i < kFrames; ++i) {
        const std::span<const uint8_t> frame(dv.bytes.data() + static_cast<size_t>(i) * dv.frameSize,
                                             dv.frameSize);
        const size_t bytes =
            extractor.Extract(frame, FormatOf(c.system, c.rate, c.bits, c.bits == 12 ? 1 : 0));
        const std::vector<int16_t> pcm = test::Samples(extractor.Output(), bytes);
        EXPECT_EQ(pcm, dv.pcm[static_cast<size_t>(i)]) << "frame " << i;
        ours.insert(ours.end(), pcm.begin(), pcm.end());
    }

    m_path = (std::filesystem::temp_directory_path() /
              ("splitter_dv_" + std::to_string(::getpid()) + "_" + c.name + ".dv"))
                 .string();
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(m_path.c_str(), "wb"),
                                                   [](FILE* f) { return std::fclose(f); });
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fwrite(dv.bytes.data(), 1, dv.bytes.size(), file.get()), dv.bytes.size());
    }
    av_log_set_level(AV_LOG_ERROR);
    const testsupport::AvInputPtr input = testsupport::openAvInput(m_path, "dv");
    ASSERT_TRUE(input);
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    // 12-bit sound has a second pair of channels in the other half of the sequences, which the
    // demuxer gives as a second stream; the splitter takes the first pair.
    int firstAudio = -1;
    for (unsigned i = 0; i < input->nb_streams && firstAudio < 0; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) firstAudio = static_cast<int>(i);
    ASSERT_GE(firstAudio, 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<int16_t> theirs;
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == firstAudio) {
            const auto* samples = reinterpret_cast<const int16_t*>(packet->data);
            theirs.insert(theirs.end(), samples, samples + packet->size / 2);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_EQ(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Formats, RawDVSplitterSound,
                         ::testing::Values(SoundCase{"pal_48k", DvSystem::System625_50, 48000, 16},
                                           SoundCase{"ntsc_48k", DvSystem::System525_60, 48000, 16},
                                           SoundCase{"ntsc_44k", DvSystem::System525_60, 44100, 16},
                                           SoundCase{"pal_32k", DvSystem::System625_50, 32000, 16},
                                           SoundCase{"ntsc_32k_12bit", DvSystem::System525_60, 32000, 12},
                                           SoundCase{"pal_32k_12bit", DvSystem::System625_50, 32000, 12}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace UMC
