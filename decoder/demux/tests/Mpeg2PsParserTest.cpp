// The program stream parser on hand-made streams: pack kinds, private stream 1 sub-streams, the
// program stream map and its bounds, resynchronisation after garbage, live retry, pack times.
#include <gtest/gtest.h>

#include <random>

#include "PsStreamSupport.h"

using namespace UMC;
using namespace demuxtest;

namespace {
const std::vector<uint8_t> kAc3Sub = {0x80, 0x01, 0x00, 0x01};

// A DVD-like stream: pack, system header, video, AC-3 and LPCM sub-streams, padding.
PsBuilder DvdLikeStream() {
    PsBuilder b;
    b.pack2(0).systemHeader().pes(0xE0, 9000, Counting(700, 1)).pes(0xBD, 9000, Counting(60, 2), kAc3Sub);
    b.pack2(27000).pes(0xBD, 9100, {0x12, 0x34, 0x56, 0x78}, {0xA0, 0x01, 0x00, 0x01, 0x00, 0x01, 0x80});
    b.padding(40).pack2(54000, 3).pes(0xE0, 12600, Counting(300, 3)).unit(0xBF, Counting(10, 5));
    return b;
}

// Counts the peeks, which the resynchronisation's cost follows.
struct CountingReader : MemoryStreamReader {
    using MemoryStreamReader::MemoryStreamReader;
    Status PeekData(void* dst, uint32_t* len, int32_t offset) override {
        ++peeks;
        return MemoryStreamReader::PeekData(dst, len, offset);
    }
    size_t peeks = 0;
};
}  // namespace

TEST(Mpeg2PsParserTest, DvdSubStreamsAndTimes) {
    PsRun run = OpenPsParser(DvdLikeStream().bytes());
    ASSERT_EQ(run.init, UMC_OK);
    EXPECT_EQ(run.parser->GetSystemType(), 0);  // nothing read yet
    const PsRead read = ReadAllPs(*run.parser, *run.reader);
    EXPECT_EQ(read.end, UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(run.parser->GetSystemType(), SYSTEM_MPEG2_PS);
    ASSERT_EQ(run.parser->GetNumberOfTracks(), 4u);
    EXPECT_EQ(run.parser->GetTrackInfo(0)->m_Type, MPEG2_TRACK_MPEG2V);
    EXPECT_EQ(run.parser->GetTrackInfo(1)->m_Type, MPEG2_TRACK_AC3);
    EXPECT_EQ(run.parser->GetTrackInfo(1)->m_PID, 0x80u);
    Mpeg2TrackInfo* lpcm = run.parser->GetTrackInfo(2);
    EXPECT_EQ(lpcm->m_Type, MPEG2_TRACK_LPCM);
    EXPECT_EQ(lpcm->GetAudioInfo()->Channels, 2);

    std::vector<uint8_t> video = Counting(700, 1), tail = Counting(300, 3);
    video.insert(video.end(), tail.begin(), tail.end());
    EXPECT_TRUE(read.byId.at(0xE0).payload == video);
    EXPECT_EQ(read.byId.at(0xE0).pts, (std::vector<double>{0.1, 0.14}));
    EXPECT_TRUE(read.byId.at(0x80).payload == Counting(60, 2));  // the 4 sub-stream bytes are header
    // The 7-byte LPCM header is dropped and the big-endian samples arrive little-endian.
    EXPECT_TRUE(read.byId.at(0xA0).payload == (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(run.parser->GetTrackInfo(3)->m_Type, MPEG2_TRACK_DVD_NAV);
    EXPECT_TRUE(read.byId.at(0xBF).payload == Counting(10, 5));
}

TEST(Mpeg2PsParserTest, TrackTypesOfIdsWithoutMap) {
    struct Case {
        uint8_t streamId;
        std::vector<uint8_t> sub;
        uint32_t type;  // 0: no track
    };
    const Case cases[] = {
        {0xE3, {}, MPEG2_TRACK_MPEG2V},
        {0xC5, {}, MPEG2_TRACK_MPEGA},
        {0xBD, {0x8A, 0, 0, 1}, MPEG2_TRACK_DTS},
        {0xBD, {0x21}, MPEG2_TRACK_SUB_PICTURE},
        {0xBD, {0xC0}, 0},  // a sub-stream id that is no kind of its own
        {0xBD, {0x40}, 0},
        {0xFA, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.streamId) * 256 + (c.sub.empty() ? 0 : c.sub[0]));
        PsBuilder b;
        b.pack2(0).pes(c.streamId, 900, Counting(20), c.sub).pack2(300).pes(0xE0, 900, Counting(8));
        PsRun run = OpenPsParser(b.bytes());
        const PsRead read = ReadAllPs(*run.parser, *run.reader);
        EXPECT_EQ(read.end, UMC_ERR_END_OF_STREAM);
        const int32_t id = c.streamId == 0xBD ? c.sub[0] : c.streamId;
        const int32_t index = run.parser->GetTrackByPid(id);
        if (c.type == 0) {
            EXPECT_LT(index, 0);
        } else {
            ASSERT_GE(index, 0);
            EXPECT_EQ(run.parser->GetTrackInfo(uint32_t(index))->m_Type, c.type);
        }
        EXPECT_TRUE(read.byId.at(0xE0).payload == Counting(8));  // the next PES is read in any case
    }
}

TEST(Mpeg2PsParserTest, LpcmChannelsFromEveryLayout) {
    // The layout byte's low three bits are the channel count minus one.
    const std::pair<uint8_t, int32_t> cases[] = {{0x00, 1}, {0x01, 2}, {0x09, 2}, {0x05, 6}, {0x37, 8}};
    for (const auto& [layout, channels] : cases) {
        SCOPED_TRACE(int(layout));
        PsBuilder b;
        b.pack2(0).pes(0xBD, 900, Counting(16), {0xA1, 0x01, 0x00, 0x01, 0x00, layout, 0x80});
        PsRun run = OpenPsParser(b.bytes());
        ReadAllPs(*run.parser, *run.reader);
        ASSERT_EQ(run.parser->GetNumberOfTracks(), 1u);
        EXPECT_EQ(run.parser->GetTrackInfo(0)->GetAudioInfo()->Channels, channels);
    }
}

TEST(Mpeg2PsParserTest, Mpeg1PackFixesTheKind) {
    PsBuilder b;
    b.pack1(4500).pes(0xE0, 9000, Counting(100)).pack2(0).pes(0xC0, 9000, Counting(30)).pack1(9000);
    b.pes(0xE0, 12600, Counting(50, 9));
    PsRun run = OpenPsParser(b.bytes());
    const PsRead read = ReadAllPs(*run.parser, *run.reader);
    EXPECT_EQ(run.parser->GetSystemType(), SYSTEM_MPEG1_PS);
    // The MPEG-2 pack is skipped; what follows it is still read.
    EXPECT_EQ(read.byId.at(0xC0).payload, Counting(30));
    EXPECT_EQ(read.byId.at(0xE0).pts, (std::vector<double>{0.1, 0.14}));

    StreamPacket time;
    ASSERT_EQ(run.parser->SetPosition(0), UMC_OK);
    ASSERT_EQ(run.parser->GetSystemTime(time, b.bytes().size()), UMC_OK);
    EXPECT_DOUBLE_EQ(time.dPTS, 0.05);
    EXPECT_EQ(time.uiAbsPos, 0u);
    ASSERT_EQ(run.parser->GetSystemTime(time, b.bytes().size()), UMC_OK);
    EXPECT_DOUBLE_EQ(time.dPTS, 0.1);  // the MPEG-2 pack between is no time of this stream
}

TEST(Mpeg2PsParserTest, Mpeg2PackTimesAndLimit) {
    PsBuilder b;
    b.pack2(27'000'000 + 299).pes(0xE0, 0, Counting(40)).pack2(54'000'123, 5);
    const size_t second = b.bytes().size() - 14 - 5;
    b.pes(0xE0, 0, Counting(40));
    PsRun run = OpenPsParser(b.bytes());
    StreamPacket time;
    ASSERT_EQ(run.parser->GetSystemTime(time, b.bytes().size()), UMC_OK);
    EXPECT_DOUBLE_EQ(time.dPTS, (27'000'000 + 299) / 27e6);
    ASSERT_EQ(run.parser->GetSystemTime(time, b.bytes().size()), UMC_OK);
    EXPECT_DOUBLE_EQ(time.dPTS, 54'000'123 / 27e6);
    EXPECT_EQ(time.uiAbsPos, second);
    EXPECT_EQ(run.parser->GetPosition(), second + 19);  // past the pack and its stuffing
    ASSERT_EQ(run.parser->SetPosition(1), UMC_OK);      // moves on to the PES at 14
    EXPECT_EQ(run.parser->GetPosition(), 14u);
    EXPECT_EQ(run.parser->GetSystemTime(time, 10), UMC_ERR_CALL_AGAIN);
}

TEST(Mpeg2PsParserTest, GarbageIsSkipped) {
    const std::vector<uint8_t> clean = DvdLikeStream().bytes();
    const PsRead expected = [&] {
        PsRun run = OpenPsParser(clean);
        return ReadAllPs(*run.parser, *run.reader);
    }();
    struct Case {
        const char* name;
        size_t at;  // inserted before this byte of the clean stream
        std::vector<uint8_t> garbage;
    };
    const Case cases[] = {
        {"leading", 0, {0x12, 0x00, 0x00, 0x01, 0x47, 0x00, 0x00}},
        // A pack whose byte 4 has neither marker, and a start code whose length points at no other.
        {"bad pack", 14 + 15, {0x00, 0x00, 0x01, 0xBA, 0x00, 1,    2,    3,    4,    5,
                               6,    7,    8,    9,    0x00, 0x00, 0x01, 0xE0, 0x00, 0x02}},
        {"zeros", 14 + 15 + 6 + 8 + 700, std::vector<uint8_t>(3000, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = clean;
        bytes.insert(bytes.begin() + std::ptrdiff_t(c.at), c.garbage.begin(), c.garbage.end());
        PsRun run = OpenPsParser(bytes);
        const PsRead read = ReadAllPs(*run.parser, *run.reader);
        EXPECT_EQ(read.end, UMC_ERR_END_OF_STREAM);
        for (const auto& [id, track] : expected.byId) {
            EXPECT_TRUE(read.byId.at(id).payload == track.payload) << id;
            EXPECT_EQ(read.byId.at(id).pts, track.pts) << id;
        }
    }
}

TEST(Mpeg2PsParserTest, StreamMapGivesTypesOnce) {
    PsBuilder b;
    b.pack2(0)
        .map({{0x1B, 0xE0}, {0x03, 0xC0}, {0xA0, 0xC1}})
        .pes(0xE0, 900, Counting(30))
        .pes(0xC1, 900, Counting(5));
    // A second map once tracks exist is skipped, not read.
    b.map({{0x02, 0xE1}}).pes(0xE1, 900, Counting(10)).pes(0xC0, 900, Counting(12));
    PsRun run = OpenPsParser(b.bytes());
    const PsRead read = ReadAllPs(*run.parser, *run.reader);
    EXPECT_EQ(read.end, UMC_ERR_END_OF_STREAM);
    const TsProgram& map = run.parser->GetStreamMap();
    EXPECT_EQ(map.sectionLength, 6 + 3 * 4 + 4);
    ASSERT_EQ(map.streams.size(), 3u);
    EXPECT_EQ(map.streams[2].streamType, 0xA0);
    // The map's stream types win over the ids; its unknown type makes no track, the id does.
    EXPECT_EQ(run.parser->GetTrackInfo(uint32_t(run.parser->GetTrackByPid(0xE0)))->m_Type, MPEG2_TRACK_H264);
    EXPECT_EQ(run.parser->GetTrackInfo(uint32_t(run.parser->GetTrackByPid(0xC0)))->m_Type, MPEG2_TRACK_MPEGA);
    EXPECT_EQ(run.parser->GetTrackInfo(uint32_t(run.parser->GetTrackByPid(0xE1)))->m_Type,
              MPEG2_TRACK_MPEG2V);
    EXPECT_TRUE(read.byId.at(0xC0).payload == Counting(12));
    EXPECT_TRUE(read.byId.at(0xC1).payload == Counting(5));
}

TEST(Mpeg2PsParserTest, MalformedMapsAreRefused) {
    // Bodies after the 16-bit length: flags, marker, info length, info, map length, entries, CRC.
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
    };
    const Case cases[] = {
        {"shorter than 10", {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0, 0, 0}},
        {"longer than 1018", std::vector<uint8_t>(1019, 0x00)},
        {"info past the map", {0x80, 0x01, 0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00, 0, 0, 0, 0}},
        {"entries past the map", {0x80, 0x01, 0x00, 0x00, 0x00, 0x08, 0x02, 0xE0, 0x00, 0x00, 0, 0, 0, 0}},
        // The entry's ES_info_length runs past elementary_stream_map_length (and into the CRC).
        {"entry past its loop",
         {0x80, 0x01, 0x00, 0x00, 0x00, 0x06, 0x1B, 0xE0, 0x00, 0x06, 0x0A, 0x04, 0, 0, 0, 0}},
        {"entry header cut", {0x80, 0x01, 0x00, 0x00, 0x00, 0x03, 0x1B, 0xE0, 0x00, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsBuilder b;
        b.pack2(0).unit(0xBC, c.body).pes(0xE0, 900, Counting(30));
        PsRun run = OpenPsParser(b.bytes());
        const PsRead read = ReadAllPs(*run.parser, *run.reader);
        EXPECT_EQ(read.end, UMC_ERR_END_OF_STREAM);
        EXPECT_EQ(run.parser->GetStreamMap().sectionLength, 0);
        EXPECT_TRUE(run.parser->GetStreamMap().streams.empty());
        // The stream id gives the type instead.
        ASSERT_EQ(run.parser->GetNumberOfTracks(), 1u);
        EXPECT_EQ(run.parser->GetTrackInfo(0)->m_Type, MPEG2_TRACK_MPEG2V);
        EXPECT_TRUE(read.byId.at(0xE0).payload == Counting(30));
    }
}

// A live parser over `reader`.
static Status InitLive(Mpeg2PsParser& parser, MemoryStreamReader& reader, bool live = true) {
    StreamParserParams params;
    params.m_pDataReader = &reader;
    params.m_iLive = live;
    return parser.Init(&params);
}

// CheckNextData, tried again while a live reader has more to come: the last status.
static Status DescribeFirstPacket(Mpeg2PsParser& parser, MemoryStreamReader& reader, SplMediaData& data) {
    uint32_t track = 0;
    Status status = UMC_LIVE_RETRY;
    while (status == UMC_LIVE_RETRY && !reader.IsStopped()) status = parser.CheckNextData(&data, &track);
    return status;
}

TEST(Mpeg2PsParserTest, LiveRetryBeforeAHeaderArrives) {
    const std::vector<uint8_t> bytes = DvdLikeStream().bytes();
    MemoryStreamReader reader(bytes, true, 3, 3);
    Mpeg2PsParser parser;
    ASSERT_EQ(InitLive(parser, reader), UMC_OK);
    SplMediaData data;
    data.Alloc(4096);
    uint32_t track = 0;
    EXPECT_EQ(parser.CheckNextData(&data, &track), UMC_LIVE_RETRY);
    EXPECT_EQ(parser.GetPosition(), 0u);
    EXPECT_EQ(parser.GetNumberOfTracks(), 0u);
    // Nothing was latched: with the bytes there, the first packet is described.
    EXPECT_EQ(DescribeFirstPacket(parser, reader, data), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 700u);
}

// A live stream arriving in chunks of any size gives what the whole stream gives.
TEST(Mpeg2PsParserTest, LiveStreamCutAtManyChunkSizes) {
    PsBuilder b = DvdLikeStream();
    b.put({0x00, 0x00, 0x01}).pack2(81000).pes(0xC0, 15000, Counting(90, 4));  // with a broken start code
    PsRun whole = OpenPsParser(b.bytes());
    const PsRead expected = ReadAllPs(*whole.parser, *whole.reader);
    ASSERT_EQ(expected.byId.size(), 5u);
    for (size_t chunk = 1; chunk <= 160; ++chunk) {
        SCOPED_TRACE(chunk);
        PsRun live = OpenPsParser(b.bytes(), true, chunk);
        const PsRead got = ReadAllPs(*live.parser, *live.reader);
        EXPECT_EQ(got.end, UMC_LIVE_RETRY);
        EXPECT_TRUE(live.reader->AllArrived());
        for (const auto& [id, track] : expected.byId) {
            EXPECT_TRUE(got.byId.at(id).payload == track.payload) << id;
            EXPECT_EQ(got.byId.at(id).pts, track.pts) << id;
        }
    }
}

// Garbage arriving a little at a time before the first unit: each live retry of the
// resynchronisation goes on where the last one stopped, so the peeks grow with the bytes, not with
// their square.
TEST(Mpeg2PsParserTest, ResynchronisationResumesAfterALiveRetry) {
    constexpr size_t kGarbage = 8000;
    std::vector<uint8_t> bytes(kGarbage, 0xFF);
    const std::vector<uint8_t> stream = DvdLikeStream().bytes();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    CountingReader reader(bytes, true, 64, 64);
    Mpeg2PsParser parser;
    ASSERT_EQ(InitLive(parser, reader), UMC_OK);
    SplMediaData data;
    data.Alloc(4096);
    ASSERT_EQ(DescribeFirstPacket(parser, reader, data), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 700u);
    EXPECT_LT(reader.peeks, 4 * kGarbage);
}

// A long garbage head, with start codes that lead nowhere, pushed in chunks that cut the first
// real pack's start code: the parser finds that pack and nothing before it, for a file too, and
// searches what it has in memory rather than peeking at every byte.
TEST(Mpeg2PsParserTest, LongGarbageHeadResynchronisesAtThePack) {
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(20000);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    // A code below the pack's, a pack with neither marker, a unit whose length points at no other,
    // and a run of zeros right before the pack.
    const std::vector<std::vector<uint8_t>> decoys = {
        {0x00, 0x00, 0x01, 0x47},
        {0x00, 0x00, 0x01, 0xBA, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x00, 0x00},
        std::vector<uint8_t>(300, 0x00)};
    for (size_t i = 0; i < decoys.size(); ++i) {
        const size_t at = i + 1 == decoys.size() ? bytes.size() - decoys[i].size() : 4000 * i + 4094;
        std::copy(decoys[i].begin(), decoys[i].end(), bytes.begin() + std::ptrdiff_t(at));
    }
    const size_t head = bytes.size();
    const std::vector<uint8_t> clean = DvdLikeStream().bytes();
    bytes.insert(bytes.end(), clean.begin(), clean.end());
    PsRun whole = OpenPsParser(clean);
    const PsRead expected = ReadAllPs(*whole.parser, *whole.reader);

    constexpr uint64_t kFirstPes = 14 + 15;  // behind the pack and the system header
    struct Push {
        size_t first;  // bytes there at the start
        size_t chunk;  // and then at each retry
    };
    const Push pushes[] = {{0, 0}, {head + 1, 1}, {head + 2, 4096}, {head + 3, 64}, {100, 7}, {5000, 5000}};
    for (const Push& push : pushes) {
        SCOPED_TRACE(testing::Message() << push.first << " then " << push.chunk);
        const bool live = push.chunk != 0;
        CountingReader reader(bytes, live, push.chunk, push.first);
        Mpeg2PsParser parser;
        ASSERT_EQ(InitLive(parser, reader, live), UMC_OK);
        SplMediaData data;
        data.Alloc(4096);
        ASSERT_EQ(DescribeFirstPacket(parser, reader, data), UMC_OK);
        EXPECT_EQ(data.GetAbsPos(), head + kFirstPes);
        EXPECT_EQ(data.GetDataSize(), 700u);
        // The head is searched in memory, not peeked at every byte (small chunks cost a few peeks
        // each to arrive).
        if (push.chunk == 0 || push.chunk >= 4096) {
            EXPECT_LT(reader.peeks, head / 64);
        }
        const PsRead read = ReadAllPs(parser, reader);
        for (const auto& [id, track] : expected.byId) {
            EXPECT_TRUE(read.byId.at(id).payload == track.payload) << id;
            EXPECT_EQ(read.byId.at(id).pts, track.pts) << id;
        }
    }
}

TEST(Mpeg2PsParserTest, ClassAndLifecycle) {
    Mpeg2PsParser parser;
    EXPECT_TRUE(parser.IsKindOf("Mpeg2PsParser"));
    EXPECT_TRUE(parser.IsKindOf("Mpeg2PesParser"));
    EXPECT_TRUE(parser.IsKindOf("StreamParser"));
    EXPECT_EQ(parser.Close(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(parser.SetPosition(0), UMC_ERR_NOT_INITIALIZED);
    PsRun run = OpenPsParser(DvdLikeStream().bytes());
    StreamParserParams params;
    params.m_pDataReader = run.reader.get();
    EXPECT_EQ(run.parser->Init(&params), UMC_ERR_FAILED);
    EXPECT_EQ(run.parser->CheckNextData(nullptr, nullptr), UMC_ERR_NULL_PTR);
    EXPECT_EQ(run.parser->Close(), UMC_OK);
}
