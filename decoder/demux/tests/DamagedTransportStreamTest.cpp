// A transport stream as a tape with dropouts delivers it: an HDV-like interlaced MPEG-2 picture
// with MPEG-1 Layer II sound, 5% of its packets hit by 8 byte overwrites each (headers included).
// The core demuxer, watching for a new program as the player has it watch, and the sound decoder
// keep at least 90% of the sound that ffmpeg decodes from the same bytes and no fewer pictures
// than libavformat finds; a damaged table is no new program.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

#include "AudioDecoders.h"
#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "MemoryStreamReader.h"
#include "StructureChange.h"
#include "TrackRules.h"
#include "TsPacket.h"

using namespace UMC;
using namespace demuxtest;

namespace {

constexpr int kSeconds = 3;
constexpr double kPacketsHit = 0.05;
constexpr int kBytesPerHit = 8;
constexpr size_t kSoundBytesPerSecond = 48000 * 2 * 2;

// A sound that does not repeat from frame to frame, as a tape's does: a steady tone repeats its
// frames byte for byte, and a frame parser that lost sync can then lock onto a false header for
// good, on either side.
std::string MakeHdvLikeStream() {
    const std::string path = ::testing::TempDir() + "damaged_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ts";
    testsupport::FfmpegLavfiRecording r;
    r.size = "720x576";
    r.seconds = std::to_string(kSeconds);
    r.videoBitrate = "8M";
    r.sound = "aevalsrc=0.5*sin(2*PI*(300+40*t)*t)|0.5*sin(2*PI*(500+30*t)*t):s=48000";
    r.audioBitrate = "384k";
    r.options = {"-flags", "+ilme+ildct", "-top", "1"};
    EXPECT_EQ(testsupport::makeFfmpegLavfiRecording(r, path), 0);
    return path;
}

// Each packet is hit with the given chance, at random places of its 188 bytes.
std::vector<uint8_t> Damage(std::vector<uint8_t> bytes, uint32_t seed) {
    std::mt19937 random(seed);
    // The engine's values are fixed by the standard; the distributions' are not, so none is used.
    const auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (size_t packet = 0; packet + fmt::kTsPacketSize <= bytes.size(); packet += fmt::kTsPacketSize) {
        if (below(1000) >= uint32_t(kPacketsHit * 1000)) continue;
        for (int i = 0; i < kBytesPerHit; ++i)
            bytes[packet + below(fmt::kTsPacketSize)] = static_cast<uint8_t>(below(256));
    }
    return bytes;
}

// Seconds of sound ffmpeg decodes from the file.
double FfmpegSoundSeconds(const std::string& path) {
    const std::string raw = path + ".s16";
    const testsupport::ProcessResult result =
        testsupport::runProcess({"/usr/bin/ffmpeg", "-v", "quiet", "-y", "-i", path, "-map", "0:a", "-f",
                                 "s16le", "-ac", "2", "-ar", "48000", raw},
                                std::chrono::seconds(60));
    // ffmpeg may end with an error on a damaged stream after writing what it decoded.
    EXPECT_NE(result.exitCode, -1);
    const double seconds = double(ReadFile(raw).size()) / double(kSoundBytesPerSecond);
    std::remove(raw.c_str());
    return seconds;
}

struct Played {
    double soundSeconds = 0;
    size_t pictures = 0;
    size_t structureChanges = 0;
};

// Every frame the demuxer hands out; the sound frames go through the player's sound decoder.
Played PlayThroughDemuxer(std::vector<uint8_t> bytes) {
    MemoryStreamReader reader(std::move(bytes));
    StructureChange change;
    DemuxerParams params;
    params.m_pDataReader = &reader;
    params.m_pStructureChange = &change;
    Demuxer demuxer;
    EXPECT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
    MP3Decoder sound;
    AudioCodecParams soundParams;
    soundParams.m_info.CodingType = MPEG1_AUDIO;
    EXPECT_EQ(sound.Init(&soundParams), UMC_OK);
    AudioData out;
    EXPECT_EQ(out.Alloc(1 << 16), UMC_OK);
    Played played;
    const auto decode = [&](MediaData* in) {
        Status st;
        while ((st = sound.GetFrame(in, &out, kMatrixUnspecified)) == UMC_OK) {
            played.soundSeconds += double(out.GetDataSize()) / double(kSoundBytesPerSecond);
            out.Reset();
        }
    };
    SplMediaData described;
    uint32_t track = 0;
    Status status = UMC_OK;
    while ((status = demuxer.PullNextPacket(&described, &track)) != UMC_ERR_END_OF_STREAM) {
        if (status == UMC_STRUCTURE_CHANGED) {
            ++played.structureChanges;
            continue;
        }
        if (status != UMC_OK) break;
        MediaData frame;
        EXPECT_EQ(demuxer.GetNextData(&frame, track), UMC_OK);
        SplitterInfo* info = nullptr;
        EXPECT_EQ(demuxer.GetInfo(&info), UMC_OK);
        const uint32_t type = info->m_ppTrackInfo[track]->m_Type;
        if (IsVideoTrack(type)) ++played.pictures;
        if (IsAudioTrack(type)) decode(&frame);
    }
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    decode(nullptr);
    return played;
}

size_t LibavPictures(const std::string& path) {
    size_t pictures = 0;
    testsupport::AvInputPtr input = testsupport::openAvInput(path, "mpegts");
    if (!input) return 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++pictures;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return pictures;
}

}  // namespace

TEST(DamagedTransportStreamTest, KeepsTheSoundAndPicturesFfmpegKeeps) {
    av_log_set_level(AV_LOG_FATAL);  // the decoders' word on each damaged frame
    const std::string clean = MakeHdvLikeStream();
    const std::vector<uint8_t> bytes = ReadFile(clean);
    std::remove(clean.c_str());
    ASSERT_FALSE(bytes.empty());
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> damaged = Damage(bytes, seed);
        const std::string path = clean + "." + std::to_string(seed) + ".ts";
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(damaged.data(), 1, damaged.size(), f), damaged.size());
            std::fclose(f);
        }
        const double ffmpegSound = FfmpegSoundSeconds(path);
        const size_t libavPictures = LibavPictures(path);
        std::remove(path.c_str());
        const Played played = PlayThroughDemuxer(damaged);
        EXPECT_EQ(played.structureChanges, 0u);
        EXPECT_GE(played.soundSeconds, 0.9 * ffmpegSound);
        EXPECT_GE(played.pictures, libavPictures);
    }
}
