// PES packet header fields (ISO/IEC 13818-1, 2.4.3.6).
#include "PesHeader.h"

#include "ByteReader.h"

namespace capture {
namespace {

constexpr size_t kFlagsOffset = 7;  // the byte holding PTS_DTS_flags in its top two bits
constexpr uint8_t kPtsAndDts = 0xC0;
constexpr size_t kDtsOffset = 14;   // after the 5-byte PTS
constexpr size_t kTimeStampSize = 5;

// A 33-bit time stamp in its 5-byte form: 4 bits, 3 bits [32..30], marker, 15 bits [29..15],
// marker, 15 bits [14..0], marker.
uint64_t readTimeStamp(plat::ByteReader& r) {
    const uint64_t top = (r.u8() >> 1) & 0x07;
    const uint64_t mid = r.u16be() >> 1;
    const uint64_t low = r.u16be() >> 1;
    return top << 30 | mid << 15 | low;
}

}  // namespace

std::optional<uint64_t> PesDecodingTimeStamp(std::span<const uint8_t> bytes) {
    plat::ByteReader r(bytes);
    if ((r.peek(kFlagsOffset) & kPtsAndDts) != kPtsAndDts || r.failed()) return std::nullopt;
    if (!r.seek(kDtsOffset) || !r.has(kTimeStampSize)) return std::nullopt;
    return readTimeStamp(r);
}

}  // namespace capture
