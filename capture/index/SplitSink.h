// Where the split rules send their decisions: the engine forwards them to the stream writer,
// taking the writer lock around each call (never while the index list's lock is held).
#pragma once

#include <cstdint>

#include "FrameIndexList.h"

namespace capture {

class SplitSink {
public:
    virtual ~SplitSink() = default;
    // Forms the next file's path (consuming a pending manual-split request) and makes the writer
    // end the current file just before offset in chunk chunkId and go on in the next file.
    virtual void setSplitPoint(ChunkId chunkId, int32_t offset) = 0;
    // Lets the writer write chunks up to and including chunkId.
    virtual void announce(ChunkId chunkId) = 0;
    // The last chunk the writer has written, kNoChunk before the first. Only grows during a
    // recording.
    virtual ChunkId lastWrittenChunk() const = 0;
};

}  // namespace capture
