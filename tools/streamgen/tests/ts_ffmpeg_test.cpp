// FFmpeg's transport-stream demuxer and decoders as an independent reader of the generator's
// streams: the program and its streams are found, every picture and audio frame decodes, and
// neither the demuxer nor the decoders warn while reading. (Continuity counters are checked in
// ts_generator_test.)
#ifdef HAVE_AVFORMAT

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AvCodecHandles.h"
#include "FfmpegInput.h"
#include "TsStreamGenerator.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace streamgen {
namespace {

// Warnings and errors FFmpeg logs while the test reads (PES and decoding problems).
std::atomic<int> g_Complaints{0};
// FFmpeg gives lower numbers to more severe levels, so this counts warnings, errors and anything
// worse. The counter is atomic because the callback can be called from FFmpeg's own decoding
// threads.
void CountComplaints(void*, int level, const char*, va_list) {
    if (level <= AV_LOG_WARNING) ++g_Complaints;
}

// Each case is one stream shape: preset, registration, packet size and mux rate go to the
// generator. width and height are what every decoded picture must measure.
struct TsFfmpegCase {
    const char* name;
    const char* preset;
    TsRegistration registration;
    size_t packetSize;
    uint64_t muxRate;
    int width;
    int height;
};

class TsFfmpeg : public ::testing::TestWithParam<TsFfmpegCase> {
protected:
    // The default log callback is restored so later tests do not count into g_Complaints.
    void TearDown() override {
        av_log_set_callback(av_log_default_callback);
        if (!m_Path.empty()) std::filesystem::remove(m_Path);
    }
    std::string m_Path;
};

// The stream is written to a file because the FFmpeg input is opened by path. Two GOPs of four
// pictures give the 8 pictures expected at the end.
TEST_P(TsFfmpeg, DemuxesAndDecodes) {
    const TsFfmpegCase& c = GetParam();
    TsStreamOptions o;
    o.preset = c.preset;
    o.registration = c.registration;
    o.packetSize = c.packetSize;
    o.muxRate = c.muxRate;
    o.gops = 2;
    o.gopLength = 4;
    std::string error;
    TsStreamGenerator generator(o, &error);
    ASSERT_TRUE(generator.valid()) << error;
    const std::vector<uint8_t> stream = generator.generate(&error);
    ASSERT_FALSE(stream.empty()) << error;
    m_Path =
        (std::filesystem::temp_directory_path() / (std::string("ts_ffmpeg_") + c.name + ".m2t")).string();
    std::ofstream(m_Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));

    const testsupport::AvInputPtr input = testsupport::openAvInput(m_Path, "mpegts");
    ASSERT_TRUE(input);
    // The probe warns about the auxiliary streams, which have no codec; count only what comes later.
    av_log_set_level(AV_LOG_ERROR);
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    av_log_set_level(AV_LOG_INFO);
    // The count starts from zero only here, after the probe, so its warnings about the codec-less
    // auxiliary streams are not counted.
    g_Complaints = 0;
    av_log_set_callback(CountComplaints);

    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    EXPECT_EQ(input->streams[video]->codecpar->codec_id, AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(input->streams[audio]->codecpar->codec_id, AV_CODEC_ID_MP2);
    // The video stream's id is its transport-stream PID.
    EXPECT_EQ(input->streams[video]->id, TsPids::kVideo);

    // Slot 0 decodes video and slot 1 audio, matching indexes. Opening with a null codec uses the
    // one given at allocation.
    AvCodecContextPtr decoders[2];
    const int indexes[2] = {video, audio};
    for (int i = 0; i < 2; ++i) {
        const AVCodecParameters* par = input->streams[indexes[i]]->codecpar;
        decoders[i].reset(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
        ASSERT_GE(avcodec_parameters_to_context(decoders[i].get(), par), 0);
        ASSERT_EQ(avcodec_open2(decoders[i].get(), nullptr, nullptr), 0);
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    int frames[2] = {0, 0};
    // Every frame the decoder has ready is taken until it asks for more input. Picture size is
    // checked on video only.
    auto drain = [&](int i) {
        while (avcodec_receive_frame(decoders[i].get(), frame.get()) == 0) {
            if (i == 0) {
                EXPECT_EQ(frame->width, c.width);
                EXPECT_EQ(frame->height, c.height);
            }
            ++frames[i];
        }
    };
    // Each packet goes to its own decoder; packets of any other stream are skipped. Each packet is
    // unreferenced before the next read reuses it.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (packet->stream_index != indexes[i]) continue;
            EXPECT_EQ(avcodec_send_packet(decoders[i].get(), packet.get()), 0);
            drain(i);
        }
        av_packet_unref(packet.get());
    }
    // Sending a null packet puts each decoder into draining, so frames it still holds, such as the
    // last reordered MPEG-2 picture, are counted too.
    for (int i = 0; i < 2; ++i) {
        avcodec_send_packet(decoders[i].get(), nullptr);
        drain(i);
    }
    // Every picture must decode (2 × 4 = 8). Audio needs only one frame, because the Layer II
    // frame count depends on stream length.
    EXPECT_EQ(frames[0], o.gops * o.gopLength);
    EXPECT_GE(frames[1], 1);
    EXPECT_EQ(g_Complaints.load(), 0);
}

// Each case's name becomes both its test name and its temporary file name, so names must be unique
// and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Streams, TsFfmpeg,
    ::testing::Values(TsFfmpegCase{"tshv_1080i60", "1080i60", TsRegistration::Tshv, 188, 0, 1440, 1080},
                      TsFfmpegCase{"mtrm_720p60_192", "720p60", TsRegistration::Mtrm, 192, 8000000, 1280,
                                   720},
                      TsFfmpegCase{"plain_480i60", "480i60", TsRegistration::None, 188, 0, 720, 480}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace streamgen

#endif  // HAVE_AVFORMAT
