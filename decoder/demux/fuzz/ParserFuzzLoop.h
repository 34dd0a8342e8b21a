// The packet loop the parser fuzz targets share: every described packet is read into a buffer of
// exactly the described size (and one byte for a held LPCM sample), so a read beyond a packet
// shows as an overflow, and a track index out of the table traps.
#pragma once

#include <cstddef>

#include "StreamParser.h"

namespace demuxfuzz {

// `tryAgain(status)` says which statuses of CheckNextData let the loop go on; `calls` only guards
// the run (each call moves at least one byte on or lets a chunk arrive).
template <class TryAgain>
void ReadEveryPacket(UMC::StreamParser& parser, size_t calls, TryAgain&& tryAgain) {
    UMC::MediaData described;
    for (size_t i = 0; i < calls; ++i) {
        uint32_t track = 0;
        UMC::Status status = parser.CheckNextData(&described, &track);
        if (tryAgain(status)) continue;
        if (status != UMC::UMC_OK) break;
        if (track >= parser.GetNumberOfTracks() || !parser.GetTrackInfo(track)) __builtin_trap();
        UMC::MediaData payload(described.GetDataSize() + 1);
        status = parser.GetNextData(&payload, &track);
        if (payload.GetDataSize() > payload.GetBufferSize()) __builtin_trap();
        if (status != UMC::UMC_OK) break;
    }
}

}  // namespace demuxfuzz
