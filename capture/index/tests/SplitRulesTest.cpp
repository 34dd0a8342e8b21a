// Split decisions and pruning of the recording index: automatic split at recording-time jumps,
// manual split at the next frame start, announcing, split points queued for the writer.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "IndexFixtures.h"
#include "SplitRules.h"

namespace capture {
namespace {

constexpr int64_t kOpen = INT64_MIN;  // a node whose date has not come (yet)
const int64_t T = fixtures::Utc(2024, 3, 5, 10, 0, 0);

// Stands in for the engine and its writer: records the calls; the test decides what is written.
class FakeSink : public SplitSink {
public:
    explicit FakeSink(IndexSplitState& state) : m_State(state) {}
    void setSplitPoint(ChunkId chunkId, int32_t offset) override {
        splits.push_back({chunkId, offset});
        m_State.manualSplitPending = false;  // the next file's name consumes the request
    }
    void announce(ChunkId chunkId) override { announces.push_back(chunkId); }
    ChunkId lastWrittenChunk() const override { return written; }

    std::vector<IndexPosition> splits;
    std::vector<ChunkId> announces;
    ChunkId written = kNoChunk;

private:
    IndexSplitState& m_State;
};

// One recording: each chunk appends its nodes (offsets 0, 1000, 2000, ...), then the capture
// thread's split rules and pruning run. By default the writer writes whatever was announced
// before the next chunk comes.
struct Recording {
    explicit Recording(bool automatic) { state.reset(automatic); }

    void chunk(ChunkId id, std::vector<int64_t> times, int32_t splitOffset = 0, bool writerKeepsUp = true) {
        int32_t offset = 0;
        for (int64_t t : times) {
            list.append({id, 0, offset, t != kOpen, t == kOpen ? 0 : t});
            offset += 1000;
        }
        ApplySplitRules(list, state, sink, id, splitOffset);
        if (writerKeepsUp && !sink.announces.empty()) sink.written = sink.announces.back();
        PruneIndexList(list, state, sink.written);
    }

    FrameIndexList list;
    IndexSplitState state;
    FakeSink sink{state};
};

struct SplitCase {
    const char* name;
    std::vector<std::vector<int64_t>> chunks;  // node times per chunk, from chunk 0
    std::vector<IndexPosition> splits;
};

TEST(SplitRules, AutomaticSplitAtRecordingTimeJumps) {
    const SplitCase cases[] = {
        {"first node after the start", {{T}}, {}},
        {"jump inside chunk 0", {{T, T + 300}}, {{0, 1000}}},
        {"one-second steps", {{T, T + 1}, {T + 1, T + 2}, {T + 3}}, {}},
        {"10:00:00, :01, :01, 10:05:00", {{T, T + 1}, {T + 1}, {T + 300}}, {{2, 0}}},
        {"two seconds", {{T}, {T + 2}}, {{1, 0}}},
        {"backwards", {{T}, {T - 5}}, {{1, 0}}},
        {"undated node between dated ones", {{T}, {0}, {T + 1}}, {{1, 0}, {2, 0}}},
        {"an open first node leaves the skip to the first dated one", {{kOpen, T}, {T + 1}}, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec(true);
        for (size_t id = 0; id < c.chunks.size(); ++id) rec.chunk(static_cast<ChunkId>(id), c.chunks[id]);
        EXPECT_EQ(rec.sink.splits, c.splits);
        // With every node settled at once, each chunk is announced as it comes.
        std::vector<ChunkId> all;
        for (size_t id = 0; id < c.chunks.size(); ++id) all.push_back(static_cast<ChunkId>(id));
        EXPECT_EQ(rec.sink.announces, all);
    }
}

TEST(SplitRules, AnOpenNodeHoldsTheWriterBeforeItsChunkUntilItsDateComes) {
    Recording rec(true);
    rec.chunk(0, {T});
    rec.chunk(1, {T + 1, kOpen});
    EXPECT_EQ(rec.sink.announces.back(), 0);
    rec.list.completeLast(T + 300);  // its date arrives with the next chunk
    rec.chunk(2, {});
    EXPECT_EQ(rec.sink.splits, (std::vector<IndexPosition>{{1, 1000}}));
    EXPECT_EQ(rec.sink.announces.back(), 2);
}

TEST(SplitRules, ANodeThatNeverCompletesFakesNoJumpAndHoldsUpNoPruning) {
    Recording rec(true);
    rec.chunk(0, {T});
    rec.chunk(1, {kOpen});
    rec.chunk(2, {T + 1});
    rec.chunk(3, {T + 2});
    rec.chunk(4, {T + 3});
    EXPECT_TRUE(rec.sink.splits.empty());
    EXPECT_EQ(rec.sink.announces, (std::vector<ChunkId>{0, 0, 2, 3, 4}));
    EXPECT_EQ(rec.list.count(), 0u);
}

TEST(SplitRules, EachNodeIsExaminedOnceWhileTheWriterLags) {
    Recording rec(true);
    for (ChunkId id = 0; id < 5; ++id) rec.chunk(id, {T + id}, 0, false);
    EXPECT_EQ(rec.list.count(), 5u);
    EXPECT_TRUE(rec.sink.splits.empty());
    EXPECT_EQ(rec.sink.announces, (std::vector<ChunkId>{0, 1, 2, 3, 4}));
}

TEST(SplitRules, AnOpenNodeInAChunkTheWriterHasPassedIsGivenUp) {
    Recording rec(true);
    rec.chunk(0, {kOpen}, 0, false);
    EXPECT_TRUE(rec.sink.announces.empty());
    rec.sink.written = 0;  // the writer caught up without an announcement
    rec.chunk(1, {kOpen}, 0, false);
    EXPECT_EQ(rec.sink.announces, (std::vector<ChunkId>{0}));
    EXPECT_EQ(rec.list.count(), 1u);
    EXPECT_EQ(rec.list.get(0)->chunkId, 1);
}

TEST(SplitRules, SplitPointsQueueWhileTheWriterLags) {
    Recording rec(true);
    rec.chunk(0, {T});
    rec.chunk(1, {T + 100}, 0, false);  // split at chunk 1; the writer stays at chunk 0
    rec.sink.written = 0;
    rec.chunk(2, {T + 200}, 0, false);  // queued behind the split the writer has yet to make
    EXPECT_EQ(rec.sink.splits, (std::vector<IndexPosition>{{1, 0}, {2, 0}}));
    EXPECT_EQ(rec.sink.announces.back(), 2);
}

// A short take between two jumps inside one chunk gets a file of its own, whatever the poll timing.
TEST(SplitRules, EveryJumpInAChunkSplits) {
    const SplitCase cases[] = {
        {"both jumps in one chunk", {{T}, {T + 100, T + 200}, {T + 201}}, {{1, 0}, {1, 1000}}},
        {"two-frame take inside a chunk", {{T, T + 100, T + 100, T + 300}}, {{0, 1000}, {0, 3000}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec(true);
        for (size_t id = 0; id < c.chunks.size(); ++id) rec.chunk(static_cast<ChunkId>(id), c.chunks[id]);
        EXPECT_EQ(rec.sink.splits, c.splits);
    }
}

TEST(SplitRules, ANewRecordingWalksFromItsFirstChunk) {
    Recording rec(true);
    for (ChunkId id = 0; id < 4; ++id) rec.chunk(id, {T + id});
    rec.list.clear();
    rec.state.reset(true);
    rec.sink.written = kNoChunk;
    rec.chunk(0, {T + 3600});
    rec.chunk(1, {T + 7200});
    EXPECT_EQ(rec.sink.splits, (std::vector<IndexPosition>{{1, 0}}));
}

TEST(SplitRules, ManualSplitWaitsForAFrameStart) {
    Recording rec(false);
    rec.state.manualSplitPending = true;
    rec.chunk(0, {}, -1);
    rec.chunk(1, {}, -1);
    rec.chunk(2, {}, 480);
    rec.chunk(3, {}, 0);
    EXPECT_EQ(rec.sink.splits, (std::vector<IndexPosition>{{2, 480}}));
    EXPECT_EQ(rec.sink.announces, (std::vector<ChunkId>{0, 1, 2, 3}));
}

TEST(SplitRules, ManualSplitWaitsForThePendingSplit) {
    Recording rec(false);
    rec.state.manualSplitPending = true;
    rec.chunk(0, {}, 0, false);
    rec.state.manualSplitPending = true;
    rec.chunk(1, {}, 0, false);
    EXPECT_EQ(rec.sink.splits.size(), 1u);
    rec.sink.written = 0;
    rec.chunk(2, {}, 0, false);
    EXPECT_EQ(rec.sink.splits, (std::vector<IndexPosition>{{0, 0}, {2, 0}}));
}

TEST(SplitRules, AutomaticRecordingsLeaveManualRequestsAlone) {
    Recording rec(true);
    rec.state.manualSplitPending = true;
    rec.chunk(0, {T});
    rec.chunk(1, {T + 1});
    EXPECT_TRUE(rec.sink.splits.empty());
    EXPECT_TRUE(rec.state.manualSplitPending);
}

TEST(SplitRules, PruningFreesSettledNodesOfWrittenChunks) {
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic split" : "plain recording");
        FrameIndexList list;
        IndexSplitState state;
        state.reset(automatic);
        list.append({0, 0, 0, true, T});
        list.append({1, 0, 0, false, 0});  // the split walk still waits for its date
        list.append({2, 0, 0, true, T + 1});
        list.append({3, 0, 0, true, T + 1});
        state.lastExamined = {0, 0};
        PruneIndexList(list, state, 2);
        // Only the split walk needs an open node; nothing of chunk 3 goes before it is written.
        ASSERT_EQ(list.count(), automatic ? 3u : 1u);
        EXPECT_EQ(list.get(0)->chunkId, automatic ? 1 : 3);
    }
}

}  // namespace
}  // namespace capture
