// DV chunk indexing: frame starts, REC DATE / REC TIME packs, date limits, undated frames.
#include <gtest/gtest.h>

#include "DvChunkIndexer.h"
#include "IndexFixtures.h"

namespace capture {
namespace {

using namespace fixtures;

// Copies the nodes in list order, calling get(i) until it gives nothing back, so the vector ends
// at the list's first missing index.
std::vector<FrameIndexNode> nodesOf(const FrameIndexList& list) {
    std::vector<FrameIndexNode> out;
    for (size_t i = 0; auto n = list.get(i); ++i) out.push_back(*n);
    return out;
}

TEST(DvChunkIndexer, SixDatedFramesGiveSixDatedNodes) {
    Bytes chunk;
    // Seconds 0 to 5 read the same in BCD and decimal, so frame i is expected at 10:00:0i and at
    // offset i * 640 (8 blocks of 80 bytes).
    for (uint8_t s = 0; s < 6; ++s) Append(chunk, DatedDvFrame(0x10, 0x00, s));
    FrameIndexList list;
    const ChunkIndex r = IndexDvChunk(list, 7, chunk);

    // The chunk begins with a frame start, so the split offset is byte 0.
    EXPECT_EQ(r.splitOffset, 0);
    EXPECT_EQ(r.frames, 6u);
    const auto nodes = nodesOf(list);
    ASSERT_EQ(nodes.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(nodes[i].chunkId, 7);
        EXPECT_EQ(nodes[i].offset, static_cast<int32_t>(i * kDvFrameSize));
        EXPECT_TRUE(nodes[i].complete);
        EXPECT_EQ(nodes[i].time, Utc(2024, 3, 5, 10, 0, static_cast<int>(i)));
    }
}

// One frame, its date and time packs in one VAUX block: the node's time.
struct DateCase {
    const char* name;
    Pack date;
    Pack time;
    // A Utc value, or 0 where a field reads as unknown and the frame is settled without a time.
    int64_t expected;
};

TEST(DvChunkIndexer, DateFieldsAreDecodedAndHeldToTheirLimits) {
    // Out-of-range BCD fields are held to their limits: hours 0x25 read 25 and become 23, and day
    // 0x35 becomes 31. A field with all its bits set (day 0x3F, month 0x1F, hours 0x3F, seconds
    // 0x7F) still completes the node but leaves its time 0. A year of 0xFF is not treated that way
    // and reads as 2000.
    const DateCase cases[] = {
        {"plain", RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x59, 0x59, 0x10), Utc(2024, 3, 5, 10, 59, 59)},
        {"hours 25 -> 23", RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x00, 0x00, 0x25),
         Utc(2024, 3, 5, 23, 0, 0)},
        {"month 0 -> 1", RecDatePack(0x05, 0x00, 0x24), RecTimePack(0x00, 0x00, 0x10),
         Utc(2024, 1, 5, 10, 0, 0)},
        {"month 13 -> 12", RecDatePack(0x05, 0x13, 0x24), RecTimePack(0x00, 0x00, 0x10),
         Utc(2024, 12, 5, 10, 0, 0)},
        {"day 0 -> 1", RecDatePack(0x00, 0x03, 0x24), RecTimePack(0x00, 0x00, 0x10),
         Utc(2024, 3, 1, 10, 0, 0)},
        {"day 35 -> 31", RecDatePack(0x35, 0x03, 0x24), RecTimePack(0x00, 0x00, 0x10),
         Utc(2024, 3, 31, 10, 0, 0)},
        {"minutes and seconds 75 -> 59", RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x75, 0x75, 0x10),
         Utc(2024, 3, 5, 10, 59, 59)},
        {"tag and flag bits above the fields", RecDatePack(0xC5, 0xE3, 0x24), RecTimePack(0x80, 0x80, 0xD0),
         Utc(2024, 3, 5, 10, 0, 0)},
        {"year unknown reads 2000", RecDatePack(0x05, 0x03, 0xFF), RecTimePack(0x00, 0x00, 0x10),
         Utc(2000, 3, 5, 10, 0, 0)},
        {"day unknown", RecDatePack(0x3F, 0x03, 0x24), RecTimePack(0x00, 0x00, 0x10), 0},
        {"month unknown", RecDatePack(0x05, 0x1F, 0x24), RecTimePack(0x00, 0x00, 0x10), 0},
        {"hours unknown", RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x00, 0x00, 0x3F), 0},
        {"seconds unknown", RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x7F, 0x00, 0x10), 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameIndexList list;
        // A single frame in the chunk, so exactly one node is expected.
        IndexDvChunk(list, 0, DvFrame({c.date, c.time}));
        ASSERT_EQ(list.count(), 1u);
        EXPECT_TRUE(list.get(0)->complete);
        EXPECT_EQ(list.get(0)->time, c.expected);
    }
}

TEST(DvChunkIndexer, UndatedFramesGetANodeAtTheNextFrameStart) {
    Bytes chunk;
    // These frames carry no date packs, so a node is placed only when the following frame start is
    // seen. Three frames give nodes at 0 and 640, and the last frame has no later start in this
    // chunk.
    for (int i = 0; i < 3; ++i) Append(chunk, DvFrame({{0x60, 0, 0, 0, 0}}));
    FrameIndexList list;
    const ChunkIndex r = IndexDvChunk(list, 2, chunk);

    EXPECT_EQ(r.frames, 3u);
    const auto nodes = nodesOf(list);
    ASSERT_EQ(nodes.size(), 2u);  // the chunk's last frame gets none
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(nodes[i].offset, static_cast<int32_t>(i * kDvFrameSize));
        EXPECT_TRUE(nodes[i].complete);
        EXPECT_EQ(nodes[i].time, 0);
    }
}

// The four frames give three nodes. Frame 0 is dated from its subcode block alone. Frame 1 holds
// its date and time in different blocks, so it is settled with time 0. Frame 2 has only a date and
// gets no node. Frame 3 is dated in VAUX and sits at 3 * 640 = 1920.
TEST(DvChunkIndexer, PacksCountPerFrameButValuesPerBlock) {
    Bytes chunk;
    // Date and time both in the subcode block.
    Append(chunk, DvFrame({}, {RecDatePack(0x05, 0x03, 0x24), RecTimePack(0x02, 0x00, 0x10)}));
    // Date in the subcode block, time in the VAUX block: the frame is settled without a time.
    Append(chunk, DvFrame({RecTimePack(0x03, 0x00, 0x10)}, {RecDatePack(0x05, 0x03, 0x24)}));
    // Only a date: no node, and none at the next frame start either.
    Append(chunk, DvFrame({RecDatePack(0x05, 0x03, 0x24)}));
    Append(chunk, DatedDvFrame(0x10, 0x00, 0x05));
    FrameIndexList list;
    const ChunkIndex r = IndexDvChunk(list, 0, chunk);

    EXPECT_EQ(r.frames, 4u);
    const auto nodes = nodesOf(list);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].time, Utc(2024, 3, 5, 10, 0, 2));
    EXPECT_EQ(nodes[1].offset, static_cast<int32_t>(kDvFrameSize));
    EXPECT_EQ(nodes[1].time, 0);
    EXPECT_EQ(nodes[2].offset, static_cast<int32_t>(3 * kDvFrameSize));
    EXPECT_EQ(nodes[2].time, Utc(2024, 3, 5, 10, 0, 5));
}

TEST(DvChunkIndexer, BytesBeforeTheFirstFrameStartAndAPartialBlockGiveNothing) {
    const Bytes frame = DatedDvFrame(0x10, 0x00, 0x00);
    // The tail of a frame (its dated VAUX block included), a whole frame, 40 stray bytes.
    Bytes chunk(frame.begin() + 2 * 80, frame.end());
    Append(chunk, DatedDvFrame(0x10, 0x00, 0x01));
    // Forty bytes are half a block, so no further frame start or pack can be read from them.
    chunk.insert(chunk.end(), frame.begin(), frame.begin() + 40);
    FrameIndexList list;
    const ChunkIndex r = IndexDvChunk(list, 0, chunk);

    // 640 - 160 = 480 is where the only whole frame begins. Its node carries 10:00:01, not the
    // 10:00:00 of the leading tail.
    const int32_t start = static_cast<int32_t>(kDvFrameSize - 2 * 80);
    EXPECT_EQ(r.splitOffset, start);
    EXPECT_EQ(r.frames, 1u);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.get(0)->offset, start);
    EXPECT_EQ(list.get(0)->time, Utc(2024, 3, 5, 10, 0, 1));
}

TEST(DvChunkIndexer, AChunkWithoutFrameStartHasNoSplitOffset) {
    const Bytes frame = DatedDvFrame(0x10, 0x00, 0x00);
    FrameIndexList list;
    // Dropping the first block removes the sequence-0 header. The sequence-1 header that remains
    // gives no frame start, so the split offset stays -1 and no frame is counted.
    const ChunkIndex r = IndexDvChunk(list, 0, Bytes(frame.begin() + 80, frame.end()));
    EXPECT_EQ(r.splitOffset, -1);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
}  // namespace capture
