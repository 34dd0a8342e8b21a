// The program stream parser against libavformat on program streams made by ffmpeg (MPEG-1 system
// streams and DVD-style MPEG-2 program streams with AC-3 and LPCM): the same streams, the same
// PES payload bytes and the same PTS per stream.
#include <gtest/gtest.h>

#include "FfmpegInput.h"
#include "FfmpegStreams.h"
#include "FileBytes.h"
#include "PsStreamSupport.h"
#include "Subprocess.h"

using namespace UMC;
using namespace demuxtest;

namespace {

// libavformat's packets per stream id (sub-stream ids for private stream 1), its parsers off, so
// each packet is one PES payload.
PsRead ReadPsWithLibavformat(const std::string& path) {
    PsRead out;
    testsupport::AvInputPtr input = testsupport::openAvInput(path, "mpeg");
    if (!input) return out;
    input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        PsTrack& track = out.byId[uint32_t(stream->id) & 0xFF];
        track.pts.push_back(packet->pts == AV_NOPTS_VALUE ? -1.0 : double(packet->pts) / 90000.0);
        track.payload.insert(track.payload.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return out;
}

// libavformat leaves the last 3 bytes of the LPCM header (the layout) in each packet and the
// samples big-endian; the parser delivers the samples alone, little-endian.
PsTrack LpcmAsTheParserGivesIt(const std::string& path) {
    PsTrack out;
    testsupport::AvInputPtr input = testsupport::openAvInput(path, "mpeg");
    input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        if ((input->streams[packet->stream_index]->id & 0xFF) == 0xA0 && packet->size > 3) {
            for (int i = 3; i + 1 < packet->size; i += 2)
                out.payload.insert(out.payload.end(), {packet->data[i + 1], packet->data[i]});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return out;
}

struct PsFfmpegCase {
    const char* name;
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int32_t systemType;
    uint8_t audioId;
    uint32_t audioTrackType;
};
const PsFfmpegCase kPsFfmpegCases[] = {
    {"mpeg1", "mpeg", "mpeg1video", "mp2", SYSTEM_MPEG1_PS, 0xC0, MPEG2_TRACK_MPEGA},
    {"vob_ac3", "vob", "mpeg2video", "ac3", SYSTEM_MPEG2_PS, 0x80, MPEG2_TRACK_AC3},
    {"vob_mp2", "vob", "mpeg2video", "mp2", SYSTEM_MPEG2_PS, 0xC0, MPEG2_TRACK_MPEGA},
    {"vob_lpcm", "vob", "mpeg2video", "pcm_s16be", SYSTEM_MPEG2_PS, 0xA0, MPEG2_TRACK_LPCM},
};

}  // namespace

TEST(Mpeg2PsParserTest, SameAsLibavformatOnFfmpegStreams) {
    for (const PsFfmpegCase& c : kPsFfmpegCases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "demux_ps_" + c.name + ".mpg";
        ASSERT_EQ(MakeFfmpegProgramStream(path, c.format, c.videoCodec, c.audioCodec), 0);

        PsRun run = OpenPsParser(ReadFileBytes(path));
        ASSERT_EQ(run.init, UMC_OK);
        const PsRead ours = ReadAllPs(*run.parser, *run.reader);
        EXPECT_EQ(ours.end, UMC_ERR_END_OF_STREAM);
        EXPECT_EQ(run.parser->GetSystemType(), c.systemType);
        const int32_t video = run.parser->GetTrackByPid(0xE0);
        const int32_t audio = run.parser->GetTrackByPid(c.audioId);
        ASSERT_GE(video, 0);
        ASSERT_GE(audio, 0);
        EXPECT_EQ(run.parser->GetTrackInfo(uint32_t(video))->m_Type, MPEG2_TRACK_MPEG2V);
        Mpeg2TrackInfo* audioTrack = run.parser->GetTrackInfo(uint32_t(audio));
        EXPECT_EQ(audioTrack->m_Type, c.audioTrackType);
        if (c.audioTrackType == MPEG2_TRACK_LPCM) {
            EXPECT_EQ(audioTrack->GetAudioInfo()->Channels, 2);
        }

        const PsRead theirs = ReadPsWithLibavformat(path);
        ASSERT_EQ(theirs.byId.size(), 2u);
        for (const auto& [id, reference] : theirs.byId) {
            SCOPED_TRACE(id);
            ASSERT_EQ(ours.byId.count(id), 1u);
            const PsTrack& track = ours.byId.at(id);
            EXPECT_EQ(track.pts, reference.pts);
            if (id == 0xA0) {
                EXPECT_TRUE(track.payload == LpcmAsTheParserGivesIt(path).payload);
            } else {
                EXPECT_TRUE(track.payload == reference.payload)
                    << track.payload.size() << " vs " << reference.payload.size();
            }
        }
        std::remove(path.c_str());
    }
}
