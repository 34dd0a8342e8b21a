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

ParseStatus ParseTsPacket(std::span<const uint8_t> bytes, TsPacket& p) {
    p = TsPacket{};
    p.bytes = bytes;
    if (bytes.size() < kTsPacketSize) return ParseStatus::NeedMore;
    if (bytes.size() != kTsPacketSize) return ParseStatus::Invalid;
    ByteReader r(bytes);
    p.sync = r.u8() == kTsSyncByte;
    const uint16_t flagsAndPid = r.u16be();
    p.payloadUnitStart = (flagsAndPid & 0x4000) != 0;
    p.pid = flagsAndPid & 0x1FFF;
    const uint8_t controlAndCounter = r.u8();
    p.adaptationControl = controlAndCounter & 0x30;
    p.continuityCounter = controlAndCounter & 0x0F;
    const bool hasAdaptationField =
        p.adaptationControl == TS_AFC_ADAPTATION_ONLY || p.adaptationControl == TS_AFC_ADAPTATION_PAYLOAD;
    if (hasAdaptationField) {
        p.adaptationFieldLength = r.u8();
        // adaptation_field_length counts the bytes after itself; up to 255 can be coded.
        ByteReader field = r.sub(p.adaptationFieldLength);
        if (field.ok() && p.adaptationFieldLength > 0) p.pcr = ReadPcr(field.bytes());
    }
    if (p.adaptationControl != TS_AFC_ADAPTATION_ONLY && r.ok()) p.payload = r.rest();
    return p.sync ? ParseStatus::Ok : ParseStatus::Invalid;
}

}  // namespace fmt
