// Transport packet header of ISO/IEC 13818-1, 2.4.3.2, and the PCR of the adaptation field (2.4.3.4).
#include "TsPacket.h"

#include "ByteReader.h"

namespace fmt {

namespace {
constexpr uint8_t kPcrFlag = 0x10;
constexpr size_t kPcrSize = 6;

// The PCR of an adaptation field (the bytes after adaptation_field_length), when its flag is set.
std::optional<uint64_t> ReadPcr(std::span<const uint8_t> adaptationField) {
    ByteReader r(adaptationField);
    if (!(r.u8() & kPcrFlag) || !r.has(kPcrSize)) return std::nullopt;
    const uint32_t high = r.u32be();
    const uint16_t low = r.u16be();
    const uint64_t base = uint64_t(high) << 1 | (low >> 15);
    return base * 300 + (low & 0x1FF);
}
}  // namespace

namespace {
constexpr uint16_t kPayloadUnitStartFlag = 0x4000;
constexpr uint16_t kPidMask = 0x1FFF;
constexpr uint8_t kScramblingShift = 6;
constexpr uint8_t kAdaptationControlMask = 0x30;
constexpr uint8_t kContinuityMask = 0x0F;

// The header and adaptation field of the packet that `r` begins; `r` is left at the payload.
void ReadHeader(ByteReader& r, TsPacket& p) {
    p.sync = r.u8() == kTsSyncByte;
    const uint16_t flagsAndPid = r.u16be();
    p.payloadUnitStart = (flagsAndPid & kPayloadUnitStartFlag) != 0;
    p.pid = flagsAndPid & kPidMask;
    const uint8_t controlAndCounter = r.u8();
    p.scramblingControl = controlAndCounter >> kScramblingShift;
    p.adaptationControl = controlAndCounter & kAdaptationControlMask;
    p.continuityCounter = controlAndCounter & kContinuityMask;
    p.payloadStart = kTsHeaderSize;
    const bool hasAdaptationField =
        p.adaptationControl == TS_AFC_ADAPTATION_ONLY || p.adaptationControl == TS_AFC_ADAPTATION_PAYLOAD;
    if (hasAdaptationField) {
        p.adaptationFieldLength = r.u8();
        // adaptation_field_length counts the bytes after itself; up to 255 can be coded.
        p.payloadStart += size_t{1} + p.adaptationFieldLength;
        const std::span<const uint8_t> rest = r.rest();
        const size_t held = rest.size() < p.adaptationFieldLength ? rest.size() : p.adaptationFieldLength;
        if (p.adaptationFieldLength > 0) p.pcr = ReadPcr(rest.first(held));
        r.skip(p.adaptationFieldLength);  // fails when the field runs past the bytes
    }
    // An adaptation field of up to 255 bytes may claim more than the packet holds.
    if (p.adaptationControl == TS_AFC_ADAPTATION_ONLY || p.payloadStart > kTsPacketSize)
        p.payloadStart = kTsPacketSize;
}
}  // namespace

ParseStatus ParseTsPacket(std::span<const uint8_t> bytes, TsPacket& p) {
    p = TsPacket{};
    p.bytes = bytes;
    if (bytes.size() < kTsPacketSize) return ParseStatus::NeedMore;
    if (bytes.size() != kTsPacketSize) return ParseStatus::Invalid;
    ByteReader r(bytes);
    ReadHeader(r, p);
    if (r.failed()) p.pcr.reset();  // an adaptation field that runs past the packet holds none
    if (p.adaptationControl != TS_AFC_ADAPTATION_ONLY && r.ok()) p.payload = r.rest();
    return p.sync ? ParseStatus::Ok : ParseStatus::Invalid;
}

ParseStatus ParseTsHeader(std::span<const uint8_t> head, TsPacket& p) {
    p = TsPacket{};
    if (head.size() < kTsHeaderSize) return ParseStatus::NeedMore;
    ByteReader r(head);
    ReadHeader(r, p);
    return p.sync ? ParseStatus::Ok : ParseStatus::Invalid;
}

}  // namespace fmt
