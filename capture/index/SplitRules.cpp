// Automatic and manual split points of DV and MPEG-2 TS recordings.
#include "SplitRules.h"

#include <deque>
#include <optional>
#include <vector>

namespace capture {
namespace {

// Neighbouring frames or GOPs of one take lie at most a second apart.
constexpr int64_t kMaxStepSeconds = 1;

bool isJump(int64_t from, int64_t to) {
    const int64_t step = to - from;
    return step < -kMaxStepSeconds || step > kMaxStepSeconds;
}

struct WalkOutcome {
    std::vector<IndexPosition> splits;  // stream order
    std::optional<ChunkId> waitingAt;   // chunk of the first node whose split question is open
};

// Runs under the list lock; calls nothing outside.
WalkOutcome walkNewNodes(const std::deque<FrameIndexNode>& nodes, IndexSplitState& state,
                         ChunkId lastWritten) {
    // Dates arrive in stream order: once a later node is complete, an incomplete one gets none.
    IndexPosition lastComplete;
    for (const FrameIndexNode& node : nodes)
        if (node.complete) lastComplete = node.position();

    WalkOutcome out;
    for (const FrameIndexNode& node : nodes) {
        if (node.position() <= state.lastExamined) continue;
        if (!node.complete) {
            if (node.position() < lastComplete || node.chunkId <= lastWritten) {
                state.lastExamined = node.position();
                continue;
            }
            out.waitingAt = node.chunkId;
            break;
        }
        if (state.skipFirstNode) {
            state.skipFirstNode = false;
        } else if (isJump(state.prevRecTime, node.time) && node.chunkId > lastWritten) {
            // Split points queue up in the writer, so every jump gets its own file, however
            // short the take between two jumps.
            state.lastSplit = node.position();
            out.splits.push_back(state.lastSplit);
        }
        state.prevRecTime = node.time;
        state.lastExamined = node.position();
    }
    return out;
}

}  // namespace

void ApplySplitRules(FrameIndexList& list, IndexSplitState& state, SplitSink& sink, ChunkId chunkId,
                     int32_t splitOffset) {
    const ChunkId lastWritten = sink.lastWrittenChunk();
    if (!state.autoSplit) {
        const bool splitPending = state.lastSplit.chunkId > lastWritten;
        if (splitOffset >= 0 && state.manualSplitPending.load() && !splitPending) {
            state.lastSplit = {chunkId, splitOffset};
            sink.setSplitPoint(chunkId, splitOffset);
        }
        sink.announce(chunkId);
        return;
    }

    const WalkOutcome out = list.read(
        [&](const std::deque<FrameIndexNode>& nodes) { return walkNewNodes(nodes, state, lastWritten); });
    // The writer calls come after the list lock is released.
    for (const IndexPosition& split : out.splits) sink.setSplitPoint(split.chunkId, split.offset);
    // Nodes still to come lie in later chunks, so every chunk before the first open node is settled.
    const ChunkId settled = out.waitingAt ? *out.waitingAt - 1 : chunkId;
    if (settled >= 0) sink.announce(settled);
}

void PruneIndexList(FrameIndexList& list, const IndexSplitState& state, ChunkId lastWritten) {
    list.dropHeadWhile([&](const FrameIndexNode& node) {
        return node.chunkId <= lastWritten &&
               (node.complete || !state.autoSplit || node.position() <= state.lastExamined);
    });
}

}  // namespace capture
