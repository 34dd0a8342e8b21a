// Program-specific information of ISO/IEC 13818-1 (2.4.4): the program association section and
// the TS program map section, read from the one packet in which the section starts. Sections that
// continue in further packets are read only as far as the packet holds them.
#pragma once

#include <cstdint>
#include <span>

#include "ByteReader.h"
#include "ParseStatus.h"
#include "TsPacket.h"

namespace fmt {

constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;

// stream_type values of the PMT's elementary-stream loop that the system follows (ISO/IEC
// 13818-1 table 2-34, and the values ATSC and Blu-ray use for AC-3 and LPCM).
constexpr uint8_t kStreamTypeMpeg1Video = 0x01;
constexpr uint8_t kStreamTypeMpeg2Video = 0x02;
constexpr uint8_t kStreamTypeMpegAudio = 0x03;    // ISO/IEC 11172-3
constexpr uint8_t kStreamTypeMpeg2Audio = 0x04;   // ISO/IEC 13818-3
constexpr uint8_t kStreamTypePrivateData = 0x06;  // PES private data: the descriptors say what it is
constexpr uint8_t kStreamTypeAacAdts = 0x0F;
constexpr uint8_t kStreamTypeMpeg4Video = 0x10;
constexpr uint8_t kStreamTypeAacLatm = 0x11;
constexpr uint8_t kStreamTypeH264Svc = 0x1A;
constexpr uint8_t kStreamTypeH264 = 0x1B;
constexpr uint8_t kStreamTypeAc3 = 0x81;
constexpr uint8_t kStreamTypeLpcm = 0x83;
constexpr uint8_t kStreamTypeHdvAuxA0 = 0xA0;
constexpr uint8_t kStreamTypeHdvAuxA1 = 0xA1;  // TSHV auxiliary PES
constexpr uint8_t kStreamTypeHdvAuxA2 = 0xA2;  // MTRM DVPK packets

// The long form's version_number (5 bits): a table that changes counts it up.
constexpr uint8_t kPsiVersionMask = 0x1F;

// The section that begins a packet's payload.
struct PsiSection {
    uint8_t tableId = 0;
    uint16_t sectionLength = 0;  // as coded (12 bits)
    std::span<const uint8_t>
        body;  // the bytes after section_length: at most sectionLength, cut at the packet's end
    std::span<const uint8_t> bytes;  // the whole section from table_id, cut as the body is
    // The long form's header after section_length, where the body holds it (table_id_extension,
    // version_number, current_next_indicator, section_number, last_section_number).
    uint16_t tableIdExtension = 0;  // transport_stream_id of a PAT, program_number of a PMT
    uint8_t versionNumber = 0;
    bool currentNext = false;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;

    // The whole section lies in the bytes read.
    bool isWhole() const { return body.size() == sectionLength; }
};

// MPEG-2 CRC_32 (ISO/IEC 13818-1 annex A: polynomial 0x04C11DB7, all ones at the start, no
// reflection) over the bytes; 0 over a whole section with its CRC_32 means the section is intact.
uint32_t PsiCrc32(std::span<const uint8_t> bytes);

// A whole section whose CRC_32 holds: a damaged table is never taken for a changed one.
inline bool HasIntactCrc(const PsiSection& section) {
    return section.isWhole() && !section.bytes.empty() && PsiCrc32(section.bytes) == 0;
}

// The section at the start of the payload: payload_unit_start_indicator set and pointer_field 0
// (a section that starts later in the packet is not read), else Invalid; NeedMore when the payload
// ends inside the first three bytes of the section.
ParseStatus ReadPsiSection(const TsPacket& packet, PsiSection& section);

// The section that a payload_unit_start packet's pointer_field (payload[0]) points at: Invalid
// when the pointer runs past the payload, NeedMore when the payload ends inside the section's
// first three bytes. The body is cut at the payload's end.
ParseStatus ReadPsiSectionAt(std::span<const uint8_t> payload, PsiSection& section);

// Calls fn(program_number, PID) for each PAT entry inside the section (the CRC excluded) and the
// packet, in order; stops early when fn returns true.
template <class Fn>
void ForEachPatEntry(const PsiSection& section, Fn&& fn) {
    constexpr size_t kEntriesOffset = 5;  // transport_stream_id, version, section_number, last_section_number
    constexpr size_t kTrailer = 4;        // CRC_32
    constexpr size_t kEntrySize = 4;
    if (section.sectionLength < kEntriesOffset + kTrailer) return;
    ByteReader r(section.body);
    if (!r.skip(kEntriesOffset)) return;
    const size_t loop = section.sectionLength - kEntriesOffset - kTrailer;
    ByteReader entries = r.sub(loop < r.remaining() ? loop : r.remaining());
    while (entries.has(kEntrySize)) {
        const uint16_t programNumber = entries.u16be();
        const uint16_t pid = entries.u16be() & 0x1FFF;
        if (fn(programNumber, pid)) return;
    }
}

// Fixed part of a PMT and its two loops, each bounded by the section.
struct PmtSection {
    uint16_t programNumber = 0;
    uint16_t pcrPid = 0;
    std::span<const uint8_t> programInfo;  // the program descriptors (program_info_length bytes)
    std::span<const uint8_t> streamLoop;   // the elementary-stream entries
};

// Invalid when the fixed part or program_info_length runs past section_length; NeedMore when they
// run past the bytes the packet holds.
ParseStatus ParsePmtSection(const PsiSection& section, PmtSection& pmt);

// The program's registration as stream analysis keeps it: 1 without program descriptors, else
// the first 32 bits (big-endian) of the first descriptor's body, whatever its tag (the
// format_identifier of a registration descriptor), or 0 when that descriptor is shorter than 4
// bytes or runs past program_info_length.
uint32_t PmtRegistration(const PmtSection& pmt);

struct PmtStream {
    uint8_t streamType = 0;
    uint16_t pid = 0;
    std::span<const uint8_t> esInfo;
};

// Calls fn(const PmtStream&) per entry of the stream loop; an entry whose ES_info_length runs past
// the loop ends the walk.
template <class Fn>
void ForEachPmtStream(const PmtSection& pmt, Fn&& fn) {
    constexpr size_t kEntryHeader = 5;
    ByteReader r(pmt.streamLoop);
    while (r.has(kEntryHeader)) {
        PmtStream s;
        s.streamType = r.u8();
        s.pid = r.u16be() & 0x1FFF;
        const uint16_t esInfoLength = r.u16be() & 0x0FFF;
        s.esInfo = r.take(esInfoLength);
        if (r.failed()) return;
        fn(s);
    }
}

}  // namespace fmt
