// The core demuxer on program streams as ffmpeg writes them (MPEG-1 system streams, DVD-style
// MPEG-2 program streams with MPEG audio or AC-3): it takes them, and each track's frames carry
// the elementary stream libavformat finds, the pictures one to a frame; fast forward only goes
// forward.
#include <gtest/gtest.h>

#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "MemoryStreamReader.h"
#include "PsStreamSupport.h"

using namespace UMC;
using namespace demuxtest;

namespace {

struct ProgramStreamCase {
    const char* name;
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int32_t systemType;
};
const ProgramStreamCase kCases[] = {
    {"mpeg1_mp2", "mpeg", "mpeg1video", "mp2", SYSTEM_MPEG1_PS},
    {"vob_ac3", "vob", "mpeg2video", "ac3", SYSTEM_MPEG2_PS},
    {"vob_mp2", "vob", "mpeg2video", "mp2", SYSTEM_MPEG2_PS},
};

std::string MakeProgramStream(const ProgramStreamCase& c) {
    const std::string path = ::testing::TempDir() + "coredemux_ps_" + c.name + ".mpg";
    EXPECT_EQ(MakeFfmpegProgramStream(path, c.format, c.videoCodec, c.audioCodec), 0);
    return path;
}

std::vector<uint8_t> Concatenated(const std::vector<Frame>& frames) {
    std::vector<uint8_t> out;
    for (const Frame& f : frames) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    return out;
}

}  // namespace

TEST(DemuxerProgramStreamTest, FramesCarryTheElementaryStreamsOfFfmpegProgramStreams) {
    for (const ProgramStreamCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeProgramStream(c);
        FramesByPid reference;
        for (auto& [id, frames] : ReadWithLibav(path, "mpeg")) reference[id & 0xFF] = std::move(frames);
        MemoryStreamReader reader(ReadFile(path));
        std::remove(path.c_str());

        Demuxer demuxer;
        SplitterParams params;
        params.m_pDataReader = &reader;
        ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
        SplitterInfo* info = nullptr;
        ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_SystemType, c.systemType);

        FramesByPid ours;
        MediaData frame;
        uint32_t track = 0;
        Status status = UMC_OK;
        while ((status = demuxer.ReadNextFrame(&frame, &track)) == UMC_OK) {
            ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
            ours[info->m_ppTrackInfo[track]->m_PID].push_back(
                {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()}, frame.GetTime()});
        }
        EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
        ASSERT_EQ(ours.size(), reference.size());
        for (const auto& [id, frames] : reference) {
            SCOPED_TRACE(id);
            ASSERT_EQ(ours.count(id), 1u);
            EXPECT_TRUE(Concatenated(ours[id]) == Concatenated(frames));
            if (id == 0xE0) {
                EXPECT_EQ(ours[id].size(), frames.size());
            }
        }
    }
}

// Fast forward jumps ahead of each frame by a share of the byte rate. Where that jump falls short
// of what the parser has read (several frames in one packet, a byte rate made low by times far
// apart), the parser stays where it is instead of going back: each frame comes once, then the end.
TEST(DemuxerProgramStreamTest, FastForwardNeverGoesBack) {
    // Layer II frames, 192 kbit/s at 48 kHz, one channel: a header and 572 bytes of silence.
    std::vector<uint8_t> frame(576, 0x00);
    std::copy_n(std::begin({0xFF, 0xFD, 0xA4, 0xC0}), 4, frame.begin());
    std::vector<uint8_t> frames;
    for (int i = 0; i < 4; ++i) frames.insert(frames.end(), frame.begin(), frame.end());
    constexpr int kPackets = 4;
    constexpr uint64_t kSecondsApart = 300;
    PsBuilder b;
    for (uint64_t p = 0; p < kPackets; ++p)
        b.pack2(p * kSecondsApart * 27000000).pes(0xC0, p * kSecondsApart * 90000, frames);
    MemoryStreamReader reader(b.bytes());
    Demuxer demuxer;
    SplitterParams params;
    params.m_pDataReader = &reader;
    ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);

    SplMediaData described;
    uint32_t track = 0;
    ASSERT_EQ(demuxer.PullNextPacket(&described, &track), UMC_OK);
    demuxer.SetRate(8.0);
    // A packet's first frame has its time; the others follow it.
    std::vector<double> times;
    size_t taken = 0;
    Status status = UMC_OK;
    for (int pulls = 0; pulls < 200 && (status = demuxer.PullNextPacket(&described, &track)) == UMC_OK;
         ++pulls) {
        MediaData out;
        ASSERT_EQ(demuxer.GetNextData(&out, track), UMC_OK);
        ++taken;
        if (out.GetTime() >= 0) times.push_back(out.GetTime());
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end(), std::less_equal<>()))
        << ::testing::PrintToString(times);
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    EXPECT_LE(taken, size_t(kPackets * 4));
}
