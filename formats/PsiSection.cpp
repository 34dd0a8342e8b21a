// PSI sections of ISO/IEC 13818-1, 2.4.4.3 (PAT) and 2.4.4.8 (PMT).
#include "PsiSection.h"

namespace fmt {

namespace {
constexpr uint16_t kSectionLengthMask = 0x0FFF;
constexpr size_t kPmtFixedPart = 9;  // program_number .. program_info_length
constexpr size_t kCrcSize = 4;
constexpr size_t kSectionHeader = 3;  // table_id, section_syntax_indicator .. section_length
constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;
constexpr uint8_t kCurrentNextFlag = 0x01;
constexpr uint8_t kVersionShift = 1;
}  // namespace

// Each byte is XORed into the top 8 bits, then each of 8 shifts XORs in the polynomial whenever a
// 1 falls out. With no final inversion, a section run through together with its own CRC_32 leaves
// 0.
uint32_t PsiCrc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        crc ^= uint32_t(b) << 24;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
    return crc;
}

ParseStatus ReadPsiSection(const TsPacket& packet, PsiSection& s) {
    s = PsiSection{};
    if (!packet.sync || !packet.payloadUnitStart) return ParseStatus::Invalid;
    if (packet.payload.empty()) return ParseStatus::NeedMore;
    if (packet.payload[0] != 0) return ParseStatus::Invalid;  // a section starting later is not read
    return ReadPsiSectionAt(packet.payload, s);
}

ParseStatus ReadPsiSectionAt(std::span<const uint8_t> payload, PsiSection& s) {
    s = PsiSection{};
    ByteReader r(payload);
    const uint8_t pointerField = r.u8();
    // A pointer_field that skips past the payload fails the skip and yields Invalid.
    if (!r.skip(pointerField)) return ParseStatus::Invalid;
    s.tableId = r.u8();
    s.sectionLength = r.u16be() & kSectionLengthMask;
    if (r.failed()) return ParseStatus::NeedMore;
    const size_t present = r.remaining();
    // A section longer than the rest of the packet is cut: section_length 300 with 180 bytes left
    // gives a 180-byte body, and isWhole stays false.
    s.body = r.take(s.sectionLength < present ? s.sectionLength : present);
    // Starts at 1 + pointerField, past pointer_field and the bytes it skips, and spans the 3
    // header bytes plus the body as cut.
    s.bytes = payload.subspan(size_t{1} + pointerField, kSectionHeader + s.body.size());
    ByteReader header(s.body);
    s.tableIdExtension = header.u16be();
    const uint8_t versionByte = header.u8();
    s.sectionNumber = header.u8();
    s.lastSectionNumber = header.u8();
    // The fields are taken only when the body holds all five long-form bytes; otherwise they are
    // reset to 0 so no partial value remains.
    if (header.ok()) {
        // The byte is reserved(2), version_number(5), current_next_indicator(1): 0xC3 gives
        // version 1 with currentNext set.
        s.versionNumber = (versionByte >> kVersionShift) & kPsiVersionMask;
        s.currentNext = (versionByte & kCurrentNextFlag) != 0;
    } else {
        s.tableIdExtension = 0;
        s.sectionNumber = s.lastSectionNumber = 0;
    }
    return ParseStatus::Ok;
}

ParseStatus ParsePmtSection(const PsiSection& section, PmtSection& pmt) {
    pmt = PmtSection{};
    if (section.sectionLength < kPmtFixedPart + kCrcSize) return ParseStatus::Invalid;
    ByteReader r(section.body);
    pmt.programNumber = r.u16be();
    r.skip(3);  // version_number, current_next_indicator, section_number, last_section_number
    pmt.pcrPid = r.u16be() & 0x1FFF;
    const uint16_t programInfoLength = r.u16be() & 0x0FFF;
    if (r.failed()) return ParseStatus::NeedMore;
    // program_info_length is bounded by the section, not only by the packet.
    if (kPmtFixedPart + programInfoLength + kCrcSize > section.sectionLength) return ParseStatus::Invalid;
    pmt.programInfo = r.take(programInfoLength);
    if (r.failed()) return ParseStatus::NeedMore;
    // This cannot underflow after the check above. Section_length 40 with program_info_length 6
    // leaves 40 - 9 - 6 - 4 = 21 loop bytes, or fewer if the packet ended first.
    const size_t loop = section.sectionLength - kPmtFixedPart - programInfoLength - kCrcSize;
    pmt.streamLoop = r.take(loop < r.remaining() ? loop : r.remaining());
    return ParseStatus::Ok;
}

uint32_t PmtRegistration(const PmtSection& pmt) {
    if (pmt.programInfo.empty()) return 1;
    ByteReader r(pmt.programInfo);
    r.u8();  // descriptor_tag: any
    const uint8_t descriptorLength = r.u8();
    // A descriptor_length past the program info fails r, and a body under 4 bytes fails the u32be
    // on descriptor; either gives 0.
    ByteReader descriptor = r.sub(descriptorLength);
    const uint32_t value = descriptor.u32be();
    return r.ok() && descriptor.ok() ? value : 0;
}

}  // namespace fmt
