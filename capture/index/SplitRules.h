// Where a DV or MPEG-2 TS recording is split into a new file, decided from the recording index
// after each chunk the capture thread queues, and how far the writer may write meanwhile.
#pragma once

#include <cstdint>

#include "FrameIndexList.h"
#include "IndexSplitState.h"
#include "SplitSink.h"

namespace capture {

// Automatic split: examines each complete node once, in stream order, and splits where the
// recording time jumps by more than one second against the node before (the first node after the
// start only sets the reference). An incomplete node is waited for until a later node is complete
// or the writer has passed its chunk. The writer may write up to the chunk before the first node
// still waited for, else up to this chunk. Every jump in a chunk the writer has not written yet
// is a split point; several may wait in the writer, also within one chunk.
// Otherwise: a pending manual split is set at this chunk's split offset (when it has one and no
// split is pending), and the writer may write up to this chunk.
void ApplySplitRules(FrameIndexList& list, IndexSplitState& state, SplitSink& sink, ChunkId chunkId,
                     int32_t splitOffset);

// Frees the head nodes of chunks up to lastWritten that are settled: complete, or passed by the
// split walk, or of a recording without automatic split.
void PruneIndexList(FrameIndexList& list, const IndexSplitState& state, ChunkId lastWritten);

}  // namespace capture
