// The transport stream parser against libavformat on streams made by ffmpeg and by the stream
// generator: the same PIDs, the same PES payload bytes and the same PTS/DTS per PID, for 188- and
// 192-byte packets; and the same result whatever the chunks a live stream arrives in.
#include <gtest/gtest.h>

#include <cmath>

#include "FfmpegInput.h"
#include "FfmpegLavfiRecording.h"
#include "FileBytes.h"
#include "TsParserSupport.h"
#include "TsStreamGenerator.h"

using namespace UMC;
using namespace demuxtest;

namespace {

// libavformat's PES packets per PID, its parsers off, so each packet is one PES payload.
ParsedStream ReadTsWithLibavformat(const std::string& path) {
    ParsedStream out;
    testsupport::AvInputPtr input = testsupport::openAvInput(path, "mpegts");
    if (!input) return out;
    input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        TrackBytes& bytes = out.byPid[uint32_t(stream->id)];
        const auto seconds = [&](int64_t t) { return t == AV_NOPTS_VALUE ? -1.0 : double(t) / 90000.0; };
        bytes.times.push_back({seconds(packet->pts), seconds(packet->dts)});
        bytes.payload.insert(bytes.payload.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return out;
}

void ExpectSameAsLibavformat(const ParsedStream& ours, const ParsedStream& theirs, size_t tracks) {
    ASSERT_EQ(ours.byPid.size(), tracks);
    for (const auto& [pid, bytes] : ours.byPid) {
        SCOPED_TRACE(pid);
        ASSERT_EQ(theirs.byPid.count(pid), 1u);
        const TrackBytes& reference = theirs.byPid.at(pid);
        EXPECT_TRUE(bytes.payload == reference.payload)
            << bytes.payload.size() << " vs " << reference.payload.size();
        ASSERT_EQ(bytes.times.size(), reference.times.size());
        for (size_t i = 0; i < bytes.times.size(); ++i) {
            EXPECT_NEAR(bytes.times[i].pts, reference.times[i].pts, 1e-9) << i;
            // A PES with a PTS only has no DTS of its own.
            const double dts = bytes.times[i].dts < 0 ? reference.times[i].pts : bytes.times[i].dts;
            if (reference.times[i].dts >= 0) {
                EXPECT_NEAR(dts, reference.times[i].dts, 1e-9) << i;
            }
        }
    }
}

struct TsFfmpegCase {
    const char* name;
    const char* size;  // of the test picture, WxH
    const char* rate;  // pictures a second, or a fraction
    const char* audioCodec;
    bool m2ts;
    uint32_t audioTrackType;
};
const TsFfmpegCase kFfmpegCases[] = {
    {"hdv_1080", "1440x1080", "30000/1001", "mp2", false, MPEG2_TRACK_MPEGA},
    {"p720", "1280x720", "60000/1001", "mp2", false, MPEG2_TRACK_MPEGA},
    {"pal_ac3", "720x576", "25", "ac3", false, MPEG2_TRACK_AC3},
    {"hdv_1080_m2ts", "1440x1080", "30000/1001", "ac3", true, MPEG2_TRACK_AC3},
    // In this mode ffmpeg lists MPEG audio as private data without a descriptor: the PES
    // stream_id names it.
    {"pal_m2ts_mp2", "720x576", "25", "mp2", true, MPEG2_TRACK_MPEGA},
};

}  // namespace

TEST(Mpeg2TsParserTest, SameAsLibavformatOnFfmpegStreams) {
    for (const TsFfmpegCase& c : kFfmpegCases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "demux_" + c.name + ".ts";
        testsupport::FfmpegLavfiRecording r;
        r.size = c.size;
        r.rate = c.rate;
        r.videoBitrate = "4M";
        r.audioCodec = c.audioCodec;
        r.audioBitrate = "192k";
        if (c.m2ts) r.options = {"-mpegts_m2ts_mode", "1"};
        ASSERT_EQ(testsupport::makeFfmpegLavfiRecording(r, path), 0);

        ParserRun run = OpenParser(ReadFileBytes(path), c.m2ts ? 192 : 188);
        ASSERT_EQ(run.init, UMC_OK);
        const ParsedStream ours = ReadAllPackets(*run.parser);
        EXPECT_EQ(ours.end, UMC_ERR_END_OF_STREAM);
        ASSERT_EQ(run.parser->GetNumberOfTracks(), 2u);
        EXPECT_EQ(run.parser->GetTrackInfo(0)->m_Type, MPEG2_TRACK_MPEG2V);
        EXPECT_EQ(run.parser->GetTrackInfo(1)->m_Type, c.audioTrackType);
        ExpectSameAsLibavformat(ours, ReadTsWithLibavformat(path), 2);
        std::remove(path.c_str());
    }
}

TEST(Mpeg2TsParserTest, SameAsLibavformatOnGeneratedHdv) {
    for (const size_t packetSize : {size_t(188), size_t(192)}) {
        SCOPED_TRACE(packetSize);
        streamgen::TsStreamOptions options;
        options.gops = 1;
        options.packetSize = packetSize;
        options.muxRate = 25'000'000;  // with null packets
        const std::string path = ::testing::TempDir() + "demux_hdv_" + std::to_string(packetSize) + ".m2t";
        std::string error;
        ASSERT_TRUE(streamgen::WriteTsFile(options, path, &error)) << error;
        ParserRun run = OpenParser(ReadFileBytes(path), packetSize);
        ASSERT_EQ(run.init, UMC_OK);
        const ParsedStream ours = ReadAllPackets(*run.parser);
        EXPECT_EQ(run.parser->GetTrackByPid(streamgen::TsPids::kVideo), 0);
        EXPECT_EQ(run.parser->GetTrackByPid(streamgen::TsPids::kAudio), 1);
        if (packetSize == 188) ExpectSameAsLibavformat(ours, ReadTsWithLibavformat(path), 2);
        // 192-byte packets: the same payloads as the 188-byte stream.
        static ParsedStream first;
        if (packetSize == 188)
            first = ours;
        else
            for (const uint16_t pid : {streamgen::TsPids::kVideo, streamgen::TsPids::kAudio})
                EXPECT_TRUE(ours.byPid.at(pid).payload == first.byPid.at(pid).payload);
        std::remove(path.c_str());
    }
}

// A live stream arriving in chunks of any size gives what the whole stream gives, and the
// parser waits in the reader at every cut.
TEST(Mpeg2TsParserTest, LiveStreamCutAtEveryChunkSize) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}, {0x03, 0x201, {}}});
    for (int i = 0; i < 4; ++i) {
        w.writePes(0x200, MakePes(0xE0, 3000u * i, Counting(500 + i * 37, uint8_t(i))));
        w.writeNull();
        w.writePes(0x201, MakePes(0xC0, 1500u * i, Counting(90 + i, uint8_t(i + 50))));
    }
    const std::vector<uint8_t> bytes = w.output();
    ParserRun whole = OpenParser(bytes);
    ASSERT_EQ(whole.init, UMC_OK);
    const ParsedStream expected = ReadAllPackets(*whole.parser);
    ASSERT_EQ(expected.byPid.size(), 2u);

    for (size_t chunk = 1; chunk <= 2 * 192 + 1; ++chunk) {
        SCOPED_TRACE(chunk);
        ParserRun live = OpenParser(bytes, 188, 1, true, chunk);
        ASSERT_EQ(live.init, UMC_OK);
        const ParsedStream got = ReadAllPackets(*live.parser);
        EXPECT_EQ(got.end, UMC_LIVE_RETRY);  // the reader was stopped once everything had arrived
        EXPECT_TRUE(live.reader->AllArrived());
        for (const auto& [pid, track] : expected.byPid) {
            EXPECT_TRUE(got.byPid.at(pid).payload == track.payload);
            EXPECT_EQ(got.byPid.at(pid).times, track.times);
        }
    }
}

// Time stamps of a file: the PCR of the program's PCR PID, with the packet's position.
TEST(Mpeg2TsParserTest, SystemTimeIsThePcr) {
    streamgen::TsStreamOptions options;
    options.gops = 1;
    std::string error;
    const std::vector<uint8_t> bytes = streamgen::TsStreamGenerator(options, &error).generate(&error);
    ASSERT_FALSE(bytes.empty()) << error;
    std::vector<std::pair<uint64_t, double>> pcrs;  // position, seconds
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
        fmt::TsPacket packet;
        fmt::ParseTsPacket(std::span(bytes).subspan(at, 188), packet);
        if (packet.pid == streamgen::TsPids::kVideo && packet.pcr)
            pcrs.emplace_back(at, double(*packet.pcr) / double(fmt::kPcrClockHz));
    }
    ASSERT_GE(pcrs.size(), 2u);
    ParserRun run = OpenParser(bytes);
    ASSERT_EQ(run.init, UMC_OK);
    for (const auto& [position, seconds] : pcrs) {
        StreamPacket time;
        ASSERT_EQ(run.parser->GetSystemTime(time, bytes.size()), UMC_OK);
        EXPECT_EQ(time.uiAbsPos, position);
        EXPECT_NEAR(time.dPTS, seconds, 1e-9);
    }
    StreamPacket time;
    EXPECT_NE(run.parser->GetSystemTime(time, bytes.size()), UMC_OK);
    // Within a byte limit that ends before the next PCR: none.
    ASSERT_EQ(run.parser->SetPosition(pcrs[0].first + 1), UMC_OK);
    EXPECT_EQ(run.parser->GetPosition(), pcrs[0].first + 188);
    EXPECT_EQ(run.parser->GetSystemTime(time, pcrs[1].first), UMC_ERR_FAILED);
}
