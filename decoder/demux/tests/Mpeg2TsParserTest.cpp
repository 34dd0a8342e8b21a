// The transport stream parser on hand-made packets: header validity, PSI, tracks, payloads.
#include <gtest/gtest.h>

#include "TsParserSupport.h"

using namespace UMC;
using namespace demuxtest;

TEST(Mpeg2TsParserTest, DeliversPesPayloadsWithTimes) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}, {0x03, 0x201, {}}});
    const auto video = Counting(400, 1);
    const auto audio = Counting(100, 9);
    w.writePes(0x200, MakePes(0xE0, 90000, video));
    w.writePes(0x201, MakePes(0xC0, 45000, audio));
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    const ParsedStream got = ReadAllPackets(*run.parser);
    EXPECT_EQ(got.end, UMC_ERR_END_OF_STREAM);
    ASSERT_EQ(run.parser->GetNumberOfTracks(), 2u);
    EXPECT_EQ(run.parser->GetTrackInfo(0)->m_Type, MPEG2_TRACK_MPEG2V);
    EXPECT_EQ(run.parser->GetTrackInfo(1)->m_Type, MPEG2_TRACK_MPEGA);
    EXPECT_EQ(got.byPid.at(0x200).payload, video);
    EXPECT_EQ(got.byPid.at(0x201).payload, audio);
    EXPECT_EQ(got.byPid.at(0x200).times, (std::vector<PesTimes>{{1.0, -1.0}}));
    EXPECT_EQ(got.byPid.at(0x201).times, (std::vector<PesTimes>{{0.5, -1.0}}));
}

namespace {
// PAT, PMT with an MPEG-2 video stream on PID 0x200, one whole PES on it, then `tail`.
std::vector<uint8_t> StreamEndingWith(const std::vector<uint8_t>& tail) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    w.writePes(0x200, MakePes(0xE0, 0, Counting(10)));
    std::vector<uint8_t> bytes = w.output();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct HeaderCase {
    const char* name;
    RawPacket packet;
    bool valid;
    uint32_t payload;  // of a valid packet; 0: skipped
};
const HeaderCase kHeaderCases[] = {
    {"with payload, adaptation 182", {.adaptationControl = 3, .adaptationLength = 182}, true, 1},
    {"with payload, adaptation 183", {.adaptationControl = 3, .adaptationLength = 183}, false, 0},
    {"adaptation only, 183", {.adaptationControl = 2, .adaptationLength = 183}, true, 0},
    {"adaptation only, 184", {.adaptationControl = 2, .adaptationLength = 184}, false, 0},
    {"adaptation only, short field", {.adaptationControl = 2, .adaptationLength = 10}, true, 0},
    {"scrambling 1", {.scrambling = 1}, true, 184},
    {"scrambling 2", {.scrambling = 2}, false, 0},
    {"scrambling 3", {.scrambling = 3}, false, 0},
    {"PID 1", {.pid = 1}, false, 0},
    {"PID 2", {.pid = 2}, false, 0},
    {"null packet", {.pid = 0x1FFF}, false, 0},
    {"adaptation_field_control 0", {.adaptationControl = 0}, false, 0},
    {"wrong sync byte", {.sync = 0x46}, false, 0},
    // A valid packet whose PES header is broken is skipped, never reported as an invalid packet.
    {"PES start without start code", {.unitStart = true}, true, 0},
};

// Reads the first packet (the PES start) and returns the reader for the packet under test.
void ReadFirstPes(ParserRun& run) {
    ASSERT_EQ(run.init, UMC_OK);
    MediaData data(1024);
    uint32_t track = 0;
    ASSERT_EQ(run.parser->GetNextData(&data, &track), UMC_OK);
}
}  // namespace

// Live with invalid-break: an invalid packet ends CheckNextData with -882 once, past the packet,
// so the next call goes on (it used to stay on the packet). Without either byte it is skipped.
TEST(Mpeg2TsParserTest, HeaderValidityAndInvalidBreak) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        for (const bool invalidBreak : {false, true}) {
            ParserRun run = OpenParser(StreamEndingWith(MakeRawPacket(c.packet)), 188, 1);
            ReadFirstPes(run);
            run.parser->SetInvalidBreak(invalidBreak);
            MediaData data(1024);
            uint32_t track = 0;
            Status status = run.parser->CheckNextData(&data, &track);
            if (!c.valid && invalidBreak) {
                EXPECT_EQ(status, UMC_ERR_INVALID_STREAM);
                status = run.parser->CheckNextData(&data, &track);
            }
            if (c.payload > 0) {
                ASSERT_EQ(status, UMC_OK);
                EXPECT_EQ(data.GetDataSize(), c.payload);
                status = run.parser->GetNextData(&data, &track);
                EXPECT_EQ(status, UMC_OK);
                status = run.parser->CheckNextData(&data, &track);
            }
            EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
        }
    }
}

struct MappingCase {
    const char* name;
    EsEntry es;
    uint32_t trackType;  // 0: no track
    int32_t codingType;
};
const MappingCase kMappingCases[] = {
    {"MPEG-2 video", {0x02, 0x200, {}}, MPEG2_TRACK_MPEG2V, MPEG2_VIDEO},
    {"MPEG-1 only video descriptor, 25 Hz",
     {0x02, 0x200, {0x02, 0x01, 3 << 3 | 0x04}},
     MPEG2_TRACK_MPEG1V,
     MPEG1_VIDEO},
    {"MPEG-1 audio", {0x03, 0x200, {}}, MPEG2_TRACK_MPEGA, MPEG1_AUDIO},
    {"MPEG-2 audio", {0x04, 0x200, {}}, MPEG2_TRACK_MPEGA, MPEG2_AUDIO},
    {"audio descriptor, LSF layer II", {0x03, 0x200, {0x03, 0x01, 0x20}}, MPEG2_TRACK_MPEGA, MPEG2_AUDIO_L2},
    {"audio descriptor, MPEG-1 layer III",
     {0x03, 0x200, {0x03, 0x01, 0x50}},
     MPEG2_TRACK_MPEGA,
     MPEG1_AUDIO_L3},
    {"AAC ADTS", {0x0F, 0x200, {}}, MPEG2_TRACK_AAC, AAC_AUDIO},
    {"AAC LATM", {0x11, 0x200, {}}, MPEG2_TRACK_AAC, AAC_MPEG4_STREAM},
    {"AC-3", {0x81, 0x200, {}}, MPEG2_TRACK_AC3, AC3_AUDIO},
    {"private data with AC-3 descriptor", {0x06, 0x200, {0x6A, 0x00}}, MPEG2_TRACK_AC3, AC3_AUDIO},
    {"LPCM", {0x83, 0x200, {}}, MPEG2_TRACK_LPCM, LPCM_AUDIO},
    {"H.264", {0x1B, 0x200, {}}, MPEG2_TRACK_H264, H264_VIDEO},
    {"MPEG-4 video", {0x10, 0x200, {}}, MPEG2_TRACK_MPEG4V, MPEG4_VIDEO},
    {"teletext", {0x06, 0x200, {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x88}}, MPEG2_TRACK_TELETEXT, 0},
    {"VBI data", {0x06, 0x200, {0x45, 0x00}}, MPEG2_TRACK_VBI, 0},
    {"private data alone", {0x06, 0x200, {}}, 0, 0},
    {"HDV auxiliary", {0xA0, 0x200, {}}, 0, 0},
    {"descriptor running past ES_info", {0x06, 0x200, {0x6A, 0x05}}, 0, 0},
};

TEST(Mpeg2TsParserTest, PmtStreamTypesAndDescriptorsMakeTracks) {
    for (const MappingCase& c : kMappingCases) {
        SCOPED_TRACE(c.name);
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        WritePmt(w, {c.es});
        w.writeNull();
        w.writeNull();
        ParserRun run = OpenParser(w.output());
        ASSERT_EQ(run.init, UMC_OK);
        ReadAllPackets(*run.parser);
        if (c.trackType == 0) {
            EXPECT_EQ(run.parser->GetNumberOfTracks(), 0u);
            continue;
        }
        ASSERT_EQ(run.parser->GetNumberOfTracks(), 1u);
        Mpeg2TrackInfo* info = run.parser->GetTrackInfo(0);
        EXPECT_EQ(info->m_Type, c.trackType);
        EXPECT_EQ(info->m_PID, 0x200u);
        EXPECT_EQ(info->m_ProgramNum, 1);  // PAT entry 0, program_number 1
        if (AudioStreamInfo* audio = info->GetAudioInfo()) {
            EXPECT_EQ(audio->CodingType, c.codingType);
        }
        if (VideoStreamInfo* video = info->GetVideoInfo()) {
            EXPECT_EQ(video->CodingType, c.codingType);
        }
    }
}

TEST(Mpeg2TsParserTest, VideoAndTeletextDescriptorValues) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {kMappingCases[1].es, {0x06, 0x201, {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x88}}});
    w.writeNull();
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    ReadAllPackets(*run.parser);
    ASSERT_EQ(run.parser->GetNumberOfTracks(), 2u);
    EXPECT_DOUBLE_EQ(run.parser->GetTrackInfo(0)->GetVideoInfo()->FrameRate, 25.0);
    const TeletextPage& page = run.parser->GetTrackInfo(1)->m_Teletext;
    EXPECT_EQ(std::string(page.language.begin(), page.language.end()), "deu");
    EXPECT_EQ(page.type, 1);
    EXPECT_EQ(page.magazine, 1);
    EXPECT_EQ(page.page, 0x88);
}

// Private data without a descriptor gets its track from the first PES stream_id the parser meets:
// when that is near the end of a file (a duration scan reads the end first), the PES before it
// are still read once the parser is moved back.
TEST(Mpeg2TsParserTest, TrackNamedByALaterPesKeepsTheEarlierOnes) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}, {0x06, 0x201, {}}});
    constexpr int kPes = 4;
    for (int i = 0; i < kPes; ++i) {
        w.writePes(0x200, MakePes(0xE0, 3600u * i, Counting(100, uint8_t(i))));
        w.writePes(0x201, MakePes(0xC0, 3600u * i, Counting(100, uint8_t(i + 50))));
    }
    const std::vector<uint8_t> bytes = w.output();
    ParserRun run = OpenParser(bytes);
    ASSERT_EQ(run.init, UMC_OK);
    // The program tables and the first picture PES, then the last sound PES.
    SplMediaData packet;
    uint32_t track = 0;
    ASSERT_EQ(run.parser->CheckNextData(&packet, &track), UMC_OK);
    ASSERT_EQ(run.parser->GetNumberOfTracks(), 1u);
    ASSERT_EQ(run.parser->SetPosition(bytes.size() - 188), UMC_OK);
    EXPECT_EQ(ReadAllPackets(*run.parser).byPid.at(0x201).times.size(), 1u);
    ASSERT_EQ(run.parser->GetTrackByPid(0x201), 1);
    EXPECT_EQ(run.parser->GetTrackInfo(1)->m_Type, MPEG2_TRACK_MPEGA);

    ASSERT_EQ(run.parser->SetPosition(0), UMC_OK);
    const ParsedStream whole = ReadAllPackets(*run.parser);
    EXPECT_EQ(whole.byPid.at(0x200).times.size(), size_t(kPes));
    EXPECT_EQ(whole.byPid.at(0x201).times.size(), size_t(kPes));
}

// A PMT whose last entry's descriptors run past the section is refused whole (it used to give
// the entries before it); so are sections that the packet does not hold and later sections.
TEST(Mpeg2TsParserTest, MalformedProgramTablesAreRefused) {
    const std::vector<uint8_t> overrun = {0xFF, 0xFF, 0xF0, 0x00, 0x03, 0xE2, 0x01, 0xF0,
                                          0x00, 0x02, 0xE2, 0x00, 0xF0, 0x14, 0x02, 0x01};
    struct Case {
        const char* name;
        std::vector<uint8_t> packets;
    };
    std::vector<Case> cases;
    {
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        w.writeSection(kPmtPid, fmt::kPmtTableId, 1, overrun);
        cases.push_back({"entry past the section", w.output()});
    }
    {
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        WritePmt(w, {{0x02, 0x200, {}}});
        std::vector<uint8_t> bytes = w.output();
        bytes[188 + 5 + 1] = 0xB1;  // section_length 0x1xx: past the packet
        bytes[188 + 5 + 2] = 0x90;
        cases.push_back({"incomplete PMT", bytes});
    }
    {
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        WritePmt(w, {{0x02, 0x200, {}}});
        std::vector<uint8_t> bytes = w.output();
        bytes[188 + 5 + 6] = 1;  // section_number
        cases.push_back({"second PMT section", bytes});
    }
    {
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        WritePmt(w, {{0x02, 0x200, {}}});
        std::vector<uint8_t> bytes = w.output();
        bytes[4] = 200;  // pointer_field past the packet
        cases.push_back({"PAT pointer past the packet", bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.packets;
        for (int i = 0; i < 2; ++i) {
            const auto null = MakeRawPacket({.pid = 0x1FFE});
            bytes.insert(bytes.end(), null.begin(), null.end());
        }
        ParserRun run = OpenParser(bytes);
        ASSERT_EQ(run.init, UMC_OK);
        EXPECT_EQ(ReadAllPackets(*run.parser).end, UMC_ERR_END_OF_STREAM);
        EXPECT_EQ(run.parser->GetNumberOfTracks(), 0u);
    }
}

TEST(Mpeg2TsParserTest, TwentyOneStreamsGiveTwentyTracks) {
    std::vector<EsEntry> streams;
    for (uint16_t i = 0; i < 21; ++i) streams.push_back({0x03, uint16_t(0x200 + i), {}});
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, streams);
    w.writePes(0x214, MakePes(0xC0, 0, Counting(20)));  // the 21st
    w.writePes(0x200, MakePes(0xC0, 0, Counting(20)));
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    const ParsedStream got = ReadAllPackets(*run.parser);
    EXPECT_EQ(run.parser->GetNumberOfTracks(), StreamParser::kMaxTracks);
    EXPECT_EQ(run.parser->GetTrackByPid(0x214), -1);
    EXPECT_EQ(got.byPid.count(0x214), 0u);
    EXPECT_EQ(got.byPid.at(0x200).payload, Counting(20));
}

TEST(Mpeg2TsParserTest, SecondPatIsIgnoredWithoutChangeDetection) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    WritePat(w, 0x300);
    w.writePes(0x200, MakePes(0xE0, 0, Counting(20)));
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    EXPECT_EQ(ReadAllPackets(*run.parser).byPid.at(0x200).payload, Counting(20));
    EXPECT_EQ(run.parser->GetProgramTable().programs.at(0).pmtPid, kPmtPid);
}

// With change detection on, a PMT that names another kind is a new program only when its CRC_32
// holds: the same bytes hit by a dropout (the CRC fails) are passed over, and the program goes on.
// A PES time that leaps is believed once the next PES agrees.
TEST(Mpeg2TsParserTest, ADamagedTableIsNoNewProgram) {
    constexpr size_t kStreamTypeAt = 4 + 1 + 3 + 5 + 4;  // header, pointer, section header, PCR PID..
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged);
        streamgen::TsPacketWriter w(188);
        WritePat(w);
        WritePmt(w, {{0x02, 0x200, {}}});
        w.writePes(0x200, MakePes(0xE0, 90000, Counting(20)));
        const size_t second = w.output().size();
        if (damaged)
            WritePmt(w, {{0x02, 0x200, {}}});
        else
            WritePmt(w, {{0x1B, 0x200, {}}});
        w.writePes(0x200, MakePes(0xE0, 90000 * 900, Counting(20)));  // a damaged PTS
        w.writePes(0x200, MakePes(0xE0, 90000 + 3600, Counting(20)));
        std::vector<uint8_t> bytes = w.output();
        if (damaged) bytes[second + kStreamTypeAt] = 0x1B;
        auto reader = std::make_unique<MemoryStreamReader>(std::move(bytes));
        Mpeg2TsParser parser;
        Mpeg2TsParserParams params;
        params.m_pDataReader = reader.get();
        params.m_SystemType = SYSTEM_MPEG2_TS;
        params.m_bDetectPSChanges = 1;
        ASSERT_EQ(parser.Init(&params), UMC_OK);
        const ParsedStream got = ReadAllPackets(parser);
        if (!damaged) {
            EXPECT_EQ(got.end, UMC_STRUCTURE_CHANGED);
            continue;
        }
        EXPECT_EQ(got.end, UMC_ERR_END_OF_STREAM);
        const TrackBytes& video = got.byPid.at(0x200);
        EXPECT_EQ(video.payload.size(), 3 * 20u);
        ASSERT_EQ(video.times.size(), 3u);
        EXPECT_DOUBLE_EQ(video.times[0].pts, 1.0);
        EXPECT_EQ(video.times[1].pts, kTimeUnknown);
        EXPECT_DOUBLE_EQ(video.times[2].pts, 1.04);
    }
}

// LPCM samples are delivered little-endian even when a packet ends in the middle of one: here the
// PES header's stuffing byte makes the first packet's payload odd. The swap used to restart at
// every packet.
TEST(Mpeg2TsParserTest, LpcmSamplesSwapAcrossPackets) {
    const std::vector<uint8_t> samples = Counting(600, 3);
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x83, 0x200, {}}});
    w.writePes(0x200, MakePes(0xBD, 0, samples, 1));
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    std::vector<uint8_t> expected = samples;
    for (size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
    EXPECT_EQ(ReadAllPackets(*run.parser).byPid.at(0x200).payload, expected);
}

// A file that ends inside a packet: the bytes that are there are delivered, and counted as what
// was read, not as the packet's payload size.
TEST(Mpeg2TsParserTest, TruncatedLastPacketReportsWhatWasRead) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    w.writePes(0x200, MakePes(0xE0, 0, Counting(400)));
    std::vector<uint8_t> bytes = w.output();
    bytes.resize(bytes.size() - 20);  // the last packet: header, 138 bytes of stuffing, 46 of payload
    ParserRun run = OpenParser(bytes);
    ASSERT_EQ(run.init, UMC_OK);
    const ParsedStream got = ReadAllPackets(*run.parser);
    EXPECT_EQ(got.end, UMC_ERR_END_OF_STREAM);
    const std::vector<uint8_t>& payload = got.byPid.at(0x200).payload;
    const std::vector<uint8_t> all = Counting(400);
    ASSERT_LT(payload.size(), all.size());
    EXPECT_EQ(payload, std::vector<uint8_t>(all.begin(), all.begin() + long(payload.size())));
    EXPECT_EQ(payload.size(), 400u - 20u);
}

TEST(Mpeg2TsParserTest, RecordTooSmallConsumesNothing) {
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    w.writePes(0x200, MakePes(0xE0, 0, Counting(100)));
    ParserRun run = OpenParser(w.output());
    ASSERT_EQ(run.init, UMC_OK);
    MediaData small(50);
    uint32_t track = 0;
    EXPECT_EQ(run.parser->GetNextData(&small, &track), UMC_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(ReadAllPackets(*run.parser).byPid.at(0x200).payload, Counting(100));
}

TEST(Mpeg2TsParserTest, InitFindsThePacketBoundary) {
    streamgen::TsPacketWriter w(192);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    w.writePes(0x200, MakePes(0xE0, 0, Counting(300)));
    std::vector<uint8_t> bytes = {1, 2, 3};  // junk before the first packet
    bytes.insert(bytes.end(), w.output().begin(), w.output().end());
    ParserRun run = OpenParser(bytes, 192);
    ASSERT_EQ(run.init, UMC_OK);
    EXPECT_EQ(run.parser->GetPosition(), 3u);
    EXPECT_EQ(ReadAllPackets(*run.parser).byPid.at(0x200).payload, Counting(300));

    ParserRun none = OpenParser(std::vector<uint8_t>(2000, 0x47 ^ 1));
    EXPECT_EQ(none.init, UMC_ERR_FAILED);
}
