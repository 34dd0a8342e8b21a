// Transport packets in the capture ring: a walk over the whole 188-byte packets between two ring
// positions, and the sync test of the capture thread's integrity check.
#pragma once

#include <cstdint>
#include <span>

#include "RingView.h"
#include "TsPacket.h"

namespace capture {

using TsScratch = std::span<uint8_t, fmt::kTsPacketSize>;

// Number of whole packets from readPos to endPos (wrapping); 0 for positions outside the ring.
uint32_t TsPacketCount(const RingView& ring, uint32_t readPos, uint32_t endPos);

// Calls fn(const TsPacket&) for each whole packet from readPos towards endPos, in strides of 188
// across the ring's end; a packet that straddles the end is read through scratch. Stops and
// returns true as soon as fn returns true.
template <class Fn>
bool ForEachTsPacket(const RingView& ring, uint32_t readPos, uint32_t endPos, TsScratch scratch, Fn&& fn) {
    const uint32_t count = TsPacketCount(ring, readPos, endPos);
    uint32_t pos = readPos;
    fmt::TsPacket packet;
    for (uint32_t i = 0; i < count; ++i, pos = ring.advance(pos, fmt::kTsPacketSize)) {
        fmt::ParseTsPacket(ring.block(pos, fmt::kTsPacketSize, scratch.data()), packet);
        if (fn(packet)) return true;
    }
    return false;
}

// True when every packet start from readPos, every 188 bytes up to endPos (wrapping), holds 0x47.
bool CheckTsSync(const RingView& ring, uint32_t readPos, uint32_t endPos);

}  // namespace capture
