// The transport stream parser on the decoder's live ring, pushed from another thread: the parser
// waits in the reader at every cut, the track table can be read meanwhile, a quiet source comes
// back to the caller now and then, and stopping the reader ends the wait.
#include <gtest/gtest.h>

#include <thread>

#include "LiveRingInput.h"
#include "Progress.h"
#include "TsParserSupport.h"
#include "Watchdog.h"

using namespace UMC;
using namespace demuxtest;

namespace {

Status InitLive(Mpeg2TsParser& parser, StreamReader& reader) {
    Mpeg2TsParserParams params;
    params.m_pDataReader = &reader;
    params.m_SystemType = SYSTEM_MPEG2_TS;
    params.m_iLive = 1;
    return parser.Init(&params);
}

}  // namespace

TEST(Mpeg2TsParserThreadedTest, LiveRingPushedMeanwhileAndStopEndsTheWait) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}, {0x03, 0x201, {}}});
    for (int i = 0; i < 20; ++i) {
        w.writePes(0x200, MakePes(0xE0, 3000u * i, Counting(700 + i * 13, uint8_t(i))));
        w.writePes(0x201, MakePes(0xC0, 1500u * i, Counting(90 + i, uint8_t(i + 50))));
    }
    const size_t streamSize = w.output().size();
    w.writeNull();
    w.writeNull();
    const std::vector<uint8_t> bytes = w.output();
    ParserRun whole = OpenParser(bytes);
    ASSERT_EQ(whole.init, UMC_OK);
    const ParsedStream expected = ReadAllPackets(*whole.parser);

    LiveRingInput input(1 << 20, false);
    StreamReader& reader = input.reader;
    size_t pushed = kAlignBytes;
    ASSERT_EQ(reader.PutData(bytes.data(), int32_t(pushed)), UMC_OK);

    Mpeg2TsParser parser;
    ASSERT_EQ(InitLive(parser, reader), UMC_OK);

    ParsedStream got;
    // Each time the parser comes back for more data, the test may look again.
    testsupport::Progress cameBack;
    std::thread demuxing([&] {
        got = ReadAllPackets(parser, [&] {
            cameBack.step();
            return !reader.IsStopped();
        });
    });
    uint32_t typesSeen = 0;
    // The player's look at the tracks while the demuxing thread adds them.
    const auto lookAtTracks = [&] {
        for (uint32_t i = 0; i < parser.GetNumberOfTracks(); ++i) typesSeen |= parser.GetTrackInfo(i)->m_Type;
    };
    while (pushed < bytes.size()) {
        const size_t chunk = std::min<size_t>(97, bytes.size() - pushed);
        ASSERT_EQ(reader.PutData(bytes.data() + pushed, int32_t(chunk)), UMC_OK);
        pushed += chunk;
        lookAtTracks();
    }
    // The ring lends no byte that is the last one written: two null packets let the stream pass.
    cameBack.waitUntil([&] {
        lookAtTracks();
        return reader.GetPosition() >= streamSize;
    });
    lookAtTracks();
    reader.SetStop(true);
    demuxing.join();

    EXPECT_EQ(got.end, UMC_LIVE_RETRY);
    EXPECT_EQ(typesSeen, MPEG2_TRACK_MPEG2V | MPEG2_TRACK_MPEGA);
    for (const auto& [pid, track] : expected.byPid) {
        EXPECT_TRUE(got.byPid.at(pid).payload == track.payload);
        EXPECT_EQ(got.byPid.at(pid).times, track.times);
    }
}

TEST(Mpeg2TsParserThreadedTest, QuietLiveSourceComesBackToTheCallerAndGoesOnWithData) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    streamgen::TsPacketWriter w(188);
    WritePat(w);
    WritePmt(w, {{0x02, 0x200, {}}});
    for (int i = 0; i < 3; ++i) w.writeNull();  // the packet boundary is found over four packets
    const size_t tables = w.output().size();
    w.writePes(0x200, MakePes(0xE0, 3000u, Counting(100, 7)));
    w.writeNull();
    const std::vector<uint8_t> bytes = w.output();

    LiveRingInput input(1 << 20, false);
    ASSERT_EQ(input.reader.PutData(bytes.data(), int32_t(tables)), UMC_OK);
    Mpeg2TsParser parser;
    ASSERT_EQ(InitLive(parser, input.reader), UMC_OK);
    SplMediaData data;
    data.Alloc(1024);
    uint32_t track = 99;
    // Not stopped, nothing more to read: the parser answers after a bounded wait, not at the stop.
    EXPECT_EQ(parser.CheckNextData(&data, &track), UMC_LIVE_RETRY);
    EXPECT_EQ(track, 99u);
    EXPECT_FALSE(input.reader.IsStopped());

    ASSERT_EQ(input.reader.PutData(bytes.data() + tables, int32_t(bytes.size() - tables)), UMC_OK);
    ASSERT_EQ(parser.CheckNextData(&data, &track), UMC_OK);
    ASSERT_EQ(parser.GetNextData(&data, &track), UMC_OK);
    EXPECT_EQ(parser.GetTrackInfo(track)->m_PID, 0x200u);
}
