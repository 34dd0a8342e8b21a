// PES header of ISO/IEC 13818-1, 2.4.3.6.
#include "PesHeader.h"

#include "ByteReader.h"

namespace capture {

namespace {
constexpr size_t kTimestampSize = 5;
constexpr uint8_t kPtsOnly = 2;
constexpr uint8_t kPtsAndDts = 3;

// Only stream ids from kAudioStreamId through 0xEF carry the optional header with the PTS/DTS
// flags. Any other id has its payload straight after the fixed header.
bool HasOptionalHeader(uint8_t streamId) { return streamId >= kAudioStreamId && streamId <= 0xEF; }
}  // namespace

uint64_t DecodePesTimestamp(std::span<const uint8_t, 5> c) {
    // Joins the 33-bit value and drops the marker bits: bits 32..30 come from byte 0 bits 3..1,
    // 29..22 from byte 1, 21..15 from byte 2 bits 7..1, 14..7 from byte 3, and 6..0 from byte 4
    // bits 7..1.
    return uint64_t((c[0] >> 1) & 0x07) << 30 | uint64_t(c[1]) << 22 | uint64_t(c[2] >> 1) << 15 |
           uint64_t(c[3]) << 7 | uint64_t(c[4] >> 1);
}

std::optional<PesHeader> ParsePesHeader(std::span<const uint8_t> bytes) {
    fmt::ByteReader r(bytes);
    if (r.u24be() != 0x000001) return std::nullopt;
    PesHeader h;
    h.streamId = r.u8();
    h.packetLength = r.u16be();
    if (r.failed()) return std::nullopt;
    if (!HasOptionalHeader(h.streamId)) {
        h.payloadOffset = kPesFixedHeaderSize;
        return h;
    }
    r.u8();  // '10', scrambling, priority, alignment, copyright, original
    h.ptsDtsFlags = r.u8() >> 6;
    h.headerDataLength = r.u8();
    if (r.failed()) return std::nullopt;
    h.payloadOffset = kPesOptionalHeaderSize + h.headerDataLength;
    // Header data longer than the bytes given fails this sub-reader, and the whole parse gives
    // nullopt.
    fmt::ByteReader data = r.sub(h.headerDataLength);
    if (r.failed()) return std::nullopt;
    if (h.ptsDtsFlags == kPtsOnly || h.ptsDtsFlags == kPtsAndDts) {
        auto pts = data.take(kTimestampSize);
        // A timestamp that does not fit in the header data is left unset, but the header is still
        // returned.
        if (data.ok()) h.pts = DecodePesTimestamp(pts.first<kTimestampSize>());
    }
    if (h.ptsDtsFlags == kPtsAndDts) {
        auto dts = data.take(kTimestampSize);
        if (data.ok()) h.dts = DecodePesTimestamp(dts.first<kTimestampSize>());
    }
    return h;
}

}  // namespace capture
