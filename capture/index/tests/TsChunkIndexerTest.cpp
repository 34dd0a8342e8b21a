// MPEG-2 TS chunk indexing: GOP nodes keyed by DTS, "TSHV" 'D' packs, "MTRM" DVPK packets,
// streams without registration, bounds of PES headers and packs.
#include <gtest/gtest.h>

#include "IndexFixtures.h"
#include "TsChunkIndexer.h"
#include "TsDetectionState.h"

namespace capture {
namespace {

using namespace fixtures;

constexpr uint64_t kDts = 0x1'2345'6789;  // uses bit 32
constexpr TsIndexContext kTshv{REGISTRATION_TSHV, kVideoPid, kAuxA1Pid, -1};
constexpr TsIndexContext kMtrm{REGISTRATION_MTRM, kVideoPid, -1, kAuxA2Pid};
constexpr TsIndexContext kPlain{REGISTRATION_NONE, kVideoPid, -1, -1};

Bytes gopPacket(uint64_t dts) { return TsPayloadPacket(kVideoPid, true, VideoPes(dts, true)); }
Bytes picturePacket(uint64_t dts) { return TsPayloadPacket(kVideoPid, true, VideoPes(dts, false)); }
Bytes auxPacket(const DPack& d) { return TsPayloadPacket(kAuxA1Pid, true, TshvAuxPes(d)); }

Bytes chunkOf(std::initializer_list<Bytes> packets) {
    Bytes chunk;
    for (const Bytes& p : packets) Append(chunk, p);
    return chunk;
}

TEST(TsChunkIndexer, GopStartsBecomeNodesKeyedByDts) {
    // A PES start without sequence header, and one that is not a PES start, are no GOP starts.
    Bytes continuation = TsPayloadPacket(kVideoPid, false, VideoPes(kDts + 9000, true));
    const Bytes chunk = chunkOf({TsPayloadPacket(kOtherPid, true, {}), gopPacket(kDts),
                                 picturePacket(kDts + 3003), continuation, gopPacket(kDts + 6006)});
    FrameIndexList list;
    const ChunkIndex r = IndexTsChunk(list, 3, chunk, kTshv);

    EXPECT_EQ(r.splitOffset, 188);
    EXPECT_EQ(r.frames, 3u);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.get(0)->chunkId, 3);
    EXPECT_EQ(list.get(0)->key, kDts);
    EXPECT_EQ(list.get(0)->offset, 188);
    EXPECT_FALSE(list.get(0)->complete);
    EXPECT_EQ(list.get(1)->key, kDts + 6006);
    EXPECT_EQ(list.get(1)->offset, 4 * 188);
}

TEST(TsChunkIndexer, PesHeaderCutByThePacketEndGivesNoKey) {
    // The adaptation field pushes the PES header so far back that its DTS lies past the packet.
    const Bytes cut = TsPayloadPacket(kVideoPid, true, VideoPes(kDts, true), 188 - 4 - 1 - 16);
    FrameIndexList list;
    const ChunkIndex r = IndexTsChunk(list, 0, chunkOf({cut, Bytes(100, 0x47)}), kTshv);
    EXPECT_EQ(r.frames, 1u);
    EXPECT_EQ(r.splitOffset, -1);
    EXPECT_EQ(list.count(), 0u);
}

// A GOP node keyed kDts, then an auxiliary PES with the given 'D' pack.
struct DPackCase {
    const char* name;
    DPack pack;
    bool completes;
    int64_t time;
};

TEST(TsChunkIndexer, TshvDatePacksCompleteTheNodeWithTheirTimeStamp) {
    const int64_t dated = Utc(2024, 3, 5, 10, 0, 0);
    const DPackCase cases[] = {
        {"date and time", {kDts}, true, dated},
        {"after a time code", {kDts, 0x07}, true, dated},
        {"bits above 32 ignored", {kDts | 0xFE'0000'0000}, true, dated},
        {"no date flag: settled undated", {kDts, 0x02}, true, 0},
        {"unknown year", {kDts, 0x06, {0x05, 0x03, 0xFF, 0x00, 0x00, 0x10}}, true, 0},
        {"unknown minutes", {kDts, 0x06, {0x05, 0x03, 0x24, 0x00, 0x7F, 0x10}}, true, 0},
        {"hours held to 23",
         {kDts, 0x06, {0x05, 0x03, 0x24, 0x00, 0x00, 0x29}},
         true,
         Utc(2024, 3, 5, 23, 0, 0)},
        {"other time stamp", {kDts + 1}, false, 0},
        {"differs in bit 32", {kDts ^ (uint64_t{1} << 32)}, false, 0},
        {"pack shorter than its date", {kDts, 0x06, {0x05, 0x03, 0x24, 0x00, 0x00, 0x10}, 36}, false, 0},
        {"PES shorter than the pack", {kDts, 0x06, {0x05, 0x03, 0x24, 0x00, 0x00, 0x10}, 60, 20}, false, 0},
    };
    for (const DPackCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameIndexList list;
        IndexTsChunk(list, 0, chunkOf({gopPacket(kDts), auxPacket(c.pack)}), kTshv);
        ASSERT_EQ(list.count(), 1u);
        EXPECT_EQ(list.get(0)->complete, c.completes);
        EXPECT_EQ(list.get(0)->time, c.time);
    }
}

TEST(TsChunkIndexer, TshvPackMayDateANodeOfAnEarlierChunk) {
    FrameIndexList list;
    IndexTsChunk(list, 0, chunkOf({gopPacket(kDts), gopPacket(kDts + 15015)}), kTshv);
    IndexTsChunk(list, 1, chunkOf({auxPacket({kDts + 15015}), auxPacket({kDts})}), kTshv);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_TRUE(list.get(0)->complete);
    EXPECT_TRUE(list.get(1)->complete);
}

// Takes recorded apart may start their GOPs with the same time stamp; while both GOPs are held
// in the list, the second take's pack dates the second GOP, and the first keeps its own date.
TEST(TsChunkIndexer, TshvPackLeavesAnAlreadyDatedNodeWithTheSameTimeStamp) {
    const int64_t firstDay = Utc(2024, 3, 5, 10, 0, 0);
    const int64_t nextDay = Utc(2024, 3, 6, 10, 0, 0);
    FrameIndexList list;
    IndexTsChunk(list, 0, chunkOf({gopPacket(kDts), auxPacket({kDts})}), kTshv);
    DPack later{kDts, 0x06, {0x06, 0x03, 0x24, 0x00, 0x00, 0x10}};
    IndexTsChunk(list, 1, chunkOf({gopPacket(kDts), auxPacket(later)}), kTshv);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.get(0)->time, firstDay);
    EXPECT_TRUE(list.get(1)->complete);
    EXPECT_EQ(list.get(1)->time, nextDay);
}

TEST(TsChunkIndexer, TshvPackAtThePacketEndIsNotRead) {
    // The auxiliary PES starts 20 bytes before the packet's end.
    Bytes packet = TsPayloadPacket(kAuxA1Pid, true, {}, 188 - 4 - 1 - 20);
    const Bytes pes = TshvAuxPes({kDts});
    std::copy(pes.begin(), pes.begin() + 20, packet.end() - 20);
    FrameIndexList list;
    IndexTsChunk(list, 0, chunkOf({gopPacket(kDts), packet}), kTshv);
    EXPECT_FALSE(list.get(0)->complete);
}

TEST(TsChunkIndexer, WithoutRegistrationTheFirstGopIsCompleteAndFramesAreCountedOn) {
    const Bytes chunk = chunkOf({picturePacket(kDts - 3003), gopPacket(kDts), picturePacket(kDts + 3003),
                                 gopPacket(kDts + 6006), picturePacket(kDts + 9009)});
    FrameIndexList list;
    const ChunkIndex r = IndexTsChunk(list, 0, chunk, kPlain);
    EXPECT_EQ(r.splitOffset, 188);
    EXPECT_EQ(r.frames, 5u);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.get(0)->complete);
    EXPECT_EQ(list.get(0)->time, 0);
}

TEST(TsChunkIndexer, MtrmDatesTheNewestGopAndEndsTheChunksIndexing) {
    const Bytes dvpk =
        MtrmDvpkPacket({{0x13, 0, 0, 0, 0}, MtrmDatePack(0x05, 0x03, 0x24), MtrmTimePack(0x30, 0x00, 0x10)});
    FrameIndexList list;
    IndexTsChunk(list, 0, gopPacket(kDts), kMtrm);
    const ChunkIndex r =
        IndexTsChunk(list, 1, chunkOf({gopPacket(kDts + 3003), dvpk, gopPacket(kDts + 6006), dvpk}), kMtrm);
    EXPECT_EQ(r.frames, 2u);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_FALSE(list.get(0)->complete);
    EXPECT_TRUE(list.get(1)->complete);
    EXPECT_EQ(list.get(1)->time, Utc(2024, 3, 5, 10, 0, 30));
}

TEST(TsChunkIndexer, MtrmPacketsThatDateNothing) {
    const Bytes dated = MtrmDvpkPacket({MtrmDatePack(0x05, 0x03, 0x24), MtrmTimePack(0x30, 0x00, 0x10)});
    Bytes notDvpk = dated;
    notDvpk[10] = 'X';
    Bytes shortField = dated;  // the adaptation field ends before the packs
    shortField[4] = 8;
    const Bytes onlyDate = MtrmDvpkPacket({MtrmDatePack(0x05, 0x03, 0x24)});
    FrameIndexList list;
    // Before the first GOP there is no node to date: the GOP after it is still indexed.
    IndexTsChunk(list, 0, chunkOf({dated, gopPacket(kDts), notDvpk, shortField, onlyDate}), kMtrm);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_FALSE(list.get(0)->complete);
    // An undated pair of packs settles the node without a time.
    IndexTsChunk(list, 1, MtrmDvpkPacket({MtrmDatePack(0x3F, 0x03, 0x24), MtrmTimePack(0x30, 0x00, 0x10)}),
                 kMtrm);
    EXPECT_TRUE(list.get(0)->complete);
    EXPECT_EQ(list.get(0)->time, 0);
}

TEST(TsChunkIndexer, LessThanOnePacketIndexesNothing) {
    FrameIndexList list;
    const Bytes packet = gopPacket(kDts);
    const ChunkIndex r = IndexTsChunk(list, 0, std::span(packet).first(187), kTshv);
    EXPECT_EQ(r.splitOffset, -1);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
}  // namespace capture
