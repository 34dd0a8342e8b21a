// Transport packets (ISO/IEC 13818-1) in the capture ring.
#include "TsRing.h"

namespace capture {

using fmt::kTsPacketSize;
using fmt::kTsSyncByte;

namespace {
// The size itself lies outside, so an end position must already be wrapped to 0 rather than equal
// the size.
bool InRing(const RingView& ring, uint32_t pos) { return pos < ring.size; }
}  // namespace

uint32_t TsPacketCount(const RingView& ring, uint32_t readPos, uint32_t endPos) {
    // Division drops a trailing partial packet: a distance of 400 bytes gives 2 packets.
    if (!ring.valid() || !InRing(ring, readPos) || !InRing(ring, endPos)) return 0;
    return ring.distance(readPos, endPos) / kTsPacketSize;
}

bool CheckTsSync(const RingView& ring, uint32_t readPos, uint32_t endPos) {
    // Positions that cannot be checked count as in sync.
    if (!ring.valid() || !InRing(ring, readPos) || !InRing(ring, endPos)) return true;
    const uint32_t length = ring.distance(readPos, endPos);
    // The first byte of a trailing partial packet is tested too: a length of 200 tests offsets 0
    // and 188.
    for (uint32_t offset = 0; offset < length; offset += kTsPacketSize) {
        if (ring.at(ring.advance(readPos, offset)) != kTsSyncByte) return false;
    }
    return true;
}

}  // namespace capture
