// FFmpeg's DV demuxer and decoder as an independent reader of the generator's streams: the file
// is recognised, the picture decodes to the test picture, the time code and aspect are read, and
// the audio comes out as the PCM that was given.
#ifdef HAVE_AVFORMAT

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "AvCodecHandles.h"
#include "DvAudioShuffle.h"
#include "DvStreamGenerator.h"
#include "FfmpegInput.h"
#include "TestPattern.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace streamgen {
namespace {

// rate is the audio sample rate in Hz; bits is 16 or 12.
struct DvFfmpegCase {
    const char* name;
    DvSystem system;
    bool wide;
    int rate;
    int bits;
};

class DvFfmpeg : public ::testing::TestWithParam<DvFfmpegCase> {
protected:
    // Runs even after a failed assertion, so the temporary file is always removed.
    void TearDown() override {
        if (!m_Path.empty()) std::filesystem::remove(m_Path);
    }
    std::string m_Path;
};

TEST_P(DvFfmpeg, DemuxesAndDecodes) {
    const DvFfmpegCase& c = GetParam();
    DvStreamOptions options;
    options.system = c.system;
    options.wide = c.wide;
    options.audioRate = c.rate;
    options.audioBits = c.bits;
    options.frames = 6;
    options.timecode = {1, 2, 3, 4};
    DvStreamGenerator generator(options);
    ASSERT_TRUE(generator.valid());

    // The process ID and the case name keep files from parallel runs and different cases apart.
    m_Path = (std::filesystem::temp_directory_path() /
              ("dv_ffmpeg_" + std::to_string(::getpid()) + "_" + c.name + ".dv"))
                 .string();
    std::vector<int16_t> given;
    {
        // The file is closed when this block ends, before FFmpeg opens it; without the braces,
        // unflushed bytes could be missing from what is read.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(m_Path.c_str(), "wb"),
                                                   [](FILE* f) { return std::fclose(f); });
        ASSERT_TRUE(file);
        std::vector<uint8_t> frame(generator.frameSize());
        for (int64_t i = 0; i < options.frames; ++i) {
            generator.nextFrame(frame);
            ASSERT_EQ(std::fwrite(frame.data(), 1, frame.size(), file.get()), frame.size());
            // 12-bit audio cannot keep every 16-bit value, so the expected samples go through the
            // same compression and expansion.
            for (int16_t s : generator.lastFramePcm())
                given.push_back(c.bits == 12 ? DvAudioShuffle::expand12(DvAudioShuffle::compress12(s)) : s);
        }
    }

    av_log_set_level(AV_LOG_ERROR);  // the demuxer's notes on estimated durations are expected
    const testsupport::AvInputPtr input = testsupport::openAvInput(m_Path, "dv");
    ASSERT_TRUE(input);
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    // The test takes stream 0 as video and stream 1 as audio.
    ASSERT_GE(input->nb_streams, 2u);
    const AVCodecParameters* video = input->streams[0]->codecpar;
    const AVCodecParameters* audio = input->streams[1]->codecpar;
    ASSERT_EQ(video->codec_id, AV_CODEC_ID_DVVIDEO);
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, c.system == DvSystem::System625_50 ? 576 : 480);
    // Display aspect is the sample aspect times width over height; 0.05 leaves room for rounded
    // sample aspects.
    const double displayAspect = av_q2d(video->sample_aspect_ratio) * video->width / video->height;
    EXPECT_NEAR(displayAspect, c.wide ? 16.0 / 9 : 4.0 / 3, 0.05);
    EXPECT_EQ(audio->sample_rate, c.rate);
    const AVDictionaryEntry* timecode = av_dict_get(input->metadata, "timecode", nullptr, 0);
    ASSERT_NE(timecode, nullptr);
    // This is options.timecode {1, 2, 3, 4} as FFmpeg prints it.
    EXPECT_STREQ(timecode->value, "01:02:03:04");

    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    ASSERT_NE(decoder, nullptr);
    AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    ASSERT_GE(avcodec_parameters_to_context(ctx.get(), video), 0);
    ASSERT_EQ(avcodec_open2(ctx.get(), decoder, nullptr), 0);

    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr picture(av_frame_alloc());
    std::vector<int16_t> demuxed;
    int pictures = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == 0) {
            ASSERT_EQ(avcodec_send_packet(ctx.get(), packet.get()), 0);
            while (avcodec_receive_frame(ctx.get(), picture.get()) == 0) {
                ++pictures;
                // Middle of the white and the black bar, the left and right ends of the ramp.
                const int h = picture->height;
                // Decoded DV is lossy, so the luma checks allow 8 levels either way.
                auto luma = [&](int x, int y) { return int(picture->data[0][y * picture->linesize[0] + x]); };
                // With eight bars 90 pixels wide across 720, x = 45 is the middle of the first bar
                // and x = 675 the middle of the last.
                EXPECT_NEAR(luma(45, h / 3), TestPicture::bar(0).y, 8);
                EXPECT_NEAR(luma(675, h / 3), TestPicture::bar(7).y, 8);
                EXPECT_NEAR(luma(8, h - 8), TestPicture::pixel(8, h - 8, 720, h).y, 8);
                EXPECT_NEAR(luma(712, h - 8), TestPicture::pixel(712, h - 8, 720, h).y, 8);
            }
        } else if (packet->stream_index == 1) {
            const auto* samples = reinterpret_cast<const int16_t*>(packet->data);
            // Audio packets are taken as raw 16-bit samples, two bytes each.
            demuxed.insert(demuxed.end(), samples, samples + packet->size / 2);
        }
        av_packet_unref(packet.get());
    }
    EXPECT_EQ(pictures, options.frames);
    // Both the picture count and the order of every PCM sample must match what was written.
    EXPECT_EQ(demuxed, given);
}

// The case name also names each test instance.
INSTANTIATE_TEST_SUITE_P(
    Formats, DvFfmpeg,
    ::testing::Values(DvFfmpegCase{"pal_wide_48k", DvSystem::System625_50, true, 48000, 16},
                      DvFfmpegCase{"ntsc_44k", DvSystem::System525_60, false, 44100, 16},
                      DvFfmpegCase{"ntsc_32k_12bit", DvSystem::System525_60, false, 32000, 12},
                      DvFfmpegCase{"pal_32k_12bit", DvSystem::System625_50, true, 32000, 12}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace streamgen

#endif  // HAVE_AVFORMAT
