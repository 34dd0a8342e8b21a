// PES header of ISO/IEC 13818-1, 2.4.3.6.
#include "PesHeader.h"

#include "ByteReader.h"

namespace fmt {

namespace {
constexpr size_t kTimestampSize = 5;
constexpr uint8_t kPtsOnly = 2;
constexpr uint8_t kPtsAndDts = 3;

bool HasOptionalHeader(uint8_t streamId) { return streamId >= kAudioStreamId && streamId <= 0xEF; }
}  // namespace

uint64_t DecodePesTimestamp(std::span<const uint8_t, 5> c) {
    return uint64_t((c[0] >> 1) & 0x07) << 30 | uint64_t(c[1]) << 22 | uint64_t(c[2] >> 1) << 15 |
           uint64_t(c[3]) << 7 | uint64_t(c[4] >> 1);
}

ParseStatus ParsePesHeader(std::span<const uint8_t> bytes, PesHeader& h) {
    h = PesHeader{};
    ByteReader r(bytes);
    const uint32_t startCodePrefix = r.u24be();
    if (r.failed()) return ParseStatus::NeedMore;
    if (startCodePrefix != 0x000001) return ParseStatus::Invalid;
    h.streamId = r.u8();
    h.packetLength = r.u16be();
    if (r.failed()) return ParseStatus::NeedMore;
    if (!HasOptionalHeader(h.streamId)) {
        h.payloadOffset = kPesFixedHeaderSize;
        return ParseStatus::Ok;
    }
    r.u8();  // '10', scrambling, priority, alignment, copyright, original
    h.ptsDtsFlags = r.u8() >> 6;
    h.headerDataLength = r.u8();
    if (r.failed()) return ParseStatus::NeedMore;
    h.payloadOffset = kPesOptionalHeaderSize + h.headerDataLength;
    ByteReader data = r.sub(h.headerDataLength);
    if (r.failed()) return ParseStatus::NeedMore;
    if (h.ptsDtsFlags == kPtsOnly || h.ptsDtsFlags == kPtsAndDts) {
        auto pts = data.take(kTimestampSize);
        if (data.ok()) h.pts = DecodePesTimestamp(pts.first<kTimestampSize>());
    }
    if (h.ptsDtsFlags == kPtsAndDts) {
        auto dts = data.take(kTimestampSize);
        if (data.ok()) h.dts = DecodePesTimestamp(dts.first<kTimestampSize>());
    }
    return ParseStatus::Ok;
}

}  // namespace fmt
