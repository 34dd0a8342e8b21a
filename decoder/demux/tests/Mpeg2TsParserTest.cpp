// The transport stream parser on hand-made packets: header validity, PSI, tracks, payloads.
#include <gtest/gtest.h>

#include "TsParserSupport.h"

using namespace UMC;
using namespace demuxtest;

TEST(Mpeg2TsParserTest, DeliversPesPayloadsWithTimes)
{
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
