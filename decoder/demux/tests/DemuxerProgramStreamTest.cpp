// The core demuxer on program streams as ffmpeg writes them (MPEG-1 system streams, DVD-style
// MPEG-2 program streams with MPEG audio or AC-3): it takes them, and each track's frames carry
// the elementary stream libavformat finds, the pictures one to a frame.
#include <gtest/gtest.h>

#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "MemoryStreamReader.h"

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
