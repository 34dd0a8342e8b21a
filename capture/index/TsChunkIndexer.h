// Indexing of an MPEG-2 TS recording chunk (ISO/IEC 13818-1): GOP starts keyed by the DTS of
// their video PES, dated by the HDV auxiliary data.
#pragma once

#include <cstdint>
#include <span>

#include "FrameIndexList.h"

namespace capture {

// What the stream analysis learnt about the stream that the index needs. PIDs are -1 when unknown.
struct TsIndexContext {
    uint32_t registration = 0;  // 1: no registration descriptor; else the format identifier
    int32_t videoPid = -1;
    int32_t auxA1Pid = -1;  // "TSHV" auxiliary PES
    int32_t auxA2Pid = -1;  // "MTRM" auxiliary packets
};

// Walks the whole 188-byte packets of a chunk and counts its video PES starts as frames. A video packet that
// starts a PES with a DTS and holds a sequence header gets a node keyed by that DTS; "TSHV" 'D' packs
// complete the node with their DTS, "MTRM" DVPK packets complete the newest node. Without a registration
// descriptor the first node is complete at once and ends the indexing of the chunk, as does a DVPK date;
// frames are counted on. The split offset is the packet with the chunk's first sequence header.
ChunkIndex IndexTsChunk(FrameIndexList& list, ChunkId chunkId, std::span<const uint8_t> chunk,
                        const TsIndexContext& context);

}  // namespace capture
