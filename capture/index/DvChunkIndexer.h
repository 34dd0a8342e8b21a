// Indexing of a DV recording chunk (IEC 61834 DIF stream): frame starts and their REC DATE /
// REC TIME packs.
#pragma once

#include <cstdint>
#include <span>

#include "FrameIndexList.h"

namespace capture {

// Walks the whole DIF blocks of a chunk that begins at a frame start and counts its frame starts.
// A frame gets a node once both REC DATE and REC TIME packs have been seen in it (its time when
// one block held both valid), or, when it showed neither, at the next frame start with time 0.
// The split offset is the chunk's first frame start.
ChunkIndex IndexDvChunk(FrameIndexList& list, ChunkId chunkId, std::span<const uint8_t> chunk);

}  // namespace capture
