// Transport streams made by the ffmpeg program for the core demuxer's tests, and libavformat's
// reading of them (with libavcodec's parsers cutting the frames) as the reference.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FfmpegInput.h"
#include "FfmpegLavfiRecording.h"

namespace demuxtest {

struct FfmpegStream {
    const char* name;
    const char* size;  // of the test picture, WxH
    const char* rate;  // pictures a second, or a fraction
    const char* audioCodec;
    bool m2ts;  // 192-byte packets
    double seconds;
};

// The kinds of stream the decoder previews: HDV 1080 and 720p, standard definition with AC-3, and
// 192-byte packets. Each audio frame gets its own PES, so every frame on both sides has its own
// time stamp.
inline const FfmpegStream kFfmpegStreams[] = {
    {"hdv_1440x1080_mp2", "1440x1080", "25", "mp2", false, 1.0},
    {"p1280x720_mp2", "1280x720", "50", "mp2", false, 1.0},
    {"pal_720x576_ac3", "720x576", "25", "ac3", false, 1.0},
    {"hdv_1440x1080_ac3_m2ts", "1440x1080", "30000/1001", "ac3", true, 1.0},
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's path; named after the running test and the stream, as the tests run in parallel.
inline std::string MakeStream(const FfmpegStream& s, double seconds = 0) {
    const std::string path = ::testing::TempDir() + "coredemux_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + s.name +
                             ".ts";
    testsupport::FfmpegLavfiRecording r;
    r.size = s.size;
    r.rate = s.rate;
    r.seconds = std::to_string(seconds > 0 ? seconds : s.seconds);
    r.videoBitrate = "8M";
    r.audioCodec = s.audioCodec;
    r.audioBitrate = "192k";
    r.options = {"-pes_payload_size", "0"};
    if (s.m2ts) r.options.insert(r.options.end(), {"-mpegts_m2ts_mode", "1"});
    EXPECT_EQ(testsupport::makeFfmpegLavfiRecording(r, path), 0);
    return path;
}

// A one-second program stream (352x288 test picture, stereo tone) written by ffmpeg to path in the
// given container format and codecs; ffmpeg's exit code.
inline int MakeFfmpegProgramStream(const std::string& path, const std::string& format,
                                   const std::string& videoCodec, const std::string& audioCodec) {
    testsupport::FfmpegLavfiRecording r;
    r.videoCodec = videoCodec;
    r.audioCodec = audioCodec;
    r.channels = 2;
    r.format = format;
    return testsupport::makeFfmpegLavfiRecording(r, path);
}

struct Frame {
    std::vector<uint8_t> bytes;
    double pts;
};
using FramesByPid = std::map<uint32_t, std::vector<Frame>>;

inline FramesByPid ReadWithLibav(const std::string& path, const char* format = "mpegts") {
    FramesByPid out;
    testsupport::AvInputPtr input = testsupport::openAvInput(path, format);
    if (!input) return out;
    input->flags |= AVFMT_FLAG_NOFILLIN;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        const double pts = packet->pts == AV_NOPTS_VALUE ? -1.0 : double(packet->pts) / 90000.0;
        out[uint32_t(stream->id)].push_back({{packet->data, packet->data + packet->size}, pts});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return out;
}

}  // namespace demuxtest
