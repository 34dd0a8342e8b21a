// Transport stream packets, PSI sections and PES packets of ISO/IEC 13818-1.
#include "TsPacketWriter.h"

#include <algorithm>

namespace streamgen {

namespace {

constexpr size_t kHeaderSize = fmt::kTsHeaderSize;
constexpr size_t kPayloadBytes = kTsPacketBytes - kHeaderSize;
constexpr uint8_t kAfcPayload = fmt::TS_AFC_PAYLOAD_ONLY;
constexpr uint8_t kAfcAdaptation = fmt::TS_AFC_ADAPTATION_ONLY;
constexpr uint8_t kAfcBoth = fmt::TS_AFC_ADAPTATION_PAYLOAD;
constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kPrivateDataFlag = 0x02;
constexpr size_t kPcrFieldSize = 6;
constexpr uint8_t kPtsOnlyPrefix = 0x20;
constexpr uint8_t kPtsWithDtsPrefix = 0x30;
constexpr uint8_t kDtsPrefix = 0x10;

// Lays out a 33-bit time as the prefix nibble, bits 32..30, then two 15-bit halves, each group
// ending in a marker bit 1; t 0 with prefix 0x20 gives 21 00 01 00 01.
void PutTimestamp(std::vector<uint8_t>& out, uint8_t prefix, uint64_t t) {
    // Times beyond 33 bits wrap.
    t &= (uint64_t{1} << 33) - 1;
    out.push_back(static_cast<uint8_t>(prefix | ((t >> 29) & 0x0E) | 0x01));
    out.push_back(static_cast<uint8_t>(t >> 22));
    out.push_back(static_cast<uint8_t>(((t >> 14) & 0xFE) | 0x01));
    out.push_back(static_cast<uint8_t>(t >> 7));
    out.push_back(static_cast<uint8_t>(((t << 1) & 0xFE) | 0x01));
}

void PutPcr(uint8_t* at, uint64_t pcr27) {
    // 33-bit base in 90 kHz units plus a 0..299 extension: 27,000,000 gives base 90000, extension
    // 0.
    const uint64_t base = (pcr27 / 300) & ((uint64_t{1} << 33) - 1);
    const uint64_t ext = pcr27 % 300;
    at[0] = static_cast<uint8_t>(base >> 25);
    at[1] = static_cast<uint8_t>(base >> 17);
    at[2] = static_cast<uint8_t>(base >> 9);
    at[3] = static_cast<uint8_t>(base >> 1);
    // The low base bit, six reserved 1 bits (0x7E), then extension bit 8.
    at[4] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | (ext >> 8));
    at[5] = static_cast<uint8_t>(ext);
}

}  // namespace

std::array<uint8_t, kTsPacketBytes>& TsPacketWriter::begin(uint16_t pid, bool unitStart,
                                                           uint8_t adaptationControl) {
    // 0xFF fill makes every byte not written later stuffing.
    m_Packet.fill(0xFF);
    m_Packet[0] = fmt::kTsSyncByte;
    // Bit 0x40 is payload_unit_start_indicator; the top 5 PID bits share the byte.
    m_Packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0x00) | (pid >> 8 & 0x1F));
    m_Packet[2] = static_cast<uint8_t>(pid);
    // The counter advances only with a payload; a packet without one repeats the last value.
    uint8_t& next = m_Continuity[pid & 0x1FFF];
    const bool payload = adaptationControl & kAfcPayload;
    // Without payload the previous value (next - 1 mod 16) is written: next 0 gives 15.
    m_Packet[3] = static_cast<uint8_t>(adaptationControl | (payload ? next : (next + 15) & 0x0F));
    if (payload) next = (next + 1) & 0x0F;
    return m_Packet;
}

uint64_t TsPacketWriter::nextArrivalTime() const {
    if (m_MuxRate == 0) return m_ArrivalTime;
    // The 128-bit product avoids overflow. At 1,504,000 bit/s (1000 packets/s) packet 1 arrives at
    // 27000 ticks. m_Packets counts packets already written, so this is the next packet's time.
    return static_cast<uint64_t>((unsigned __int128)m_Packets * kTsPacketBytes * 8 * kSystemClockHz /
                                 m_MuxRate);
}

void TsPacketWriter::finish() {
    if (m_PacketSize == kTsSourcePacketBytes) {
        // Source packet header: 7 reserved bits, then cycle_count (13 bits) and cycle_offset
        // (12 bits) of the 24.576 MHz IEEE 1394 cycle timer.
        const uint64_t ticks = nextArrivalTime() * 1024 / 1125;
        // A 125 µs cycle is 3072 ticks and cycle_count wraps at 8000 (one second): 3073 ticks
        // gives cycle 1, offset 1.
        const uint32_t stamp = static_cast<uint32_t>((ticks / 3072 % 8000) << 12 | ticks % 3072);
        // The 4-byte header goes big-endian before the 188 bytes.
        for (int shift = 24; shift >= 0; shift -= 8) m_Out.push_back(static_cast<uint8_t>(stamp >> shift));
    }
    m_Out.insert(m_Out.end(), m_Packet.begin(), m_Packet.end());
    ++m_Packets;
}

void TsPacketWriter::writeSection(uint16_t pid, uint8_t tableId, uint16_t tableIdExtension,
                                  std::span<const uint8_t> body) {
    constexpr size_t kAfterLength = 5;  // table_id_extension .. last_section_number
    constexpr size_t kCrc = 4;
    std::vector<uint8_t> s;
    // section_length counts the bytes after itself: the 5 header bytes, the body and the CRC.
    const size_t sectionLength = kAfterLength + body.size() + kCrc;
    s.push_back(tableId);
    // 0xB0 sets section_syntax_indicator and the reserved bits; only 12 length bits fit.
    s.push_back(static_cast<uint8_t>(0xB0 | (sectionLength >> 8 & 0x0F)));  // syntax 1, '0', reserved
    s.push_back(static_cast<uint8_t>(sectionLength));
    s.push_back(static_cast<uint8_t>(tableIdExtension >> 8));
    s.push_back(static_cast<uint8_t>(tableIdExtension));
    s.push_back(0xC1);  // version 0, current_next_indicator 1
    s.push_back(0x00);  // section_number
    s.push_back(0x00);  // last_section_number
    s.insert(s.end(), body.begin(), body.end());
    // The CRC covers table_id through the end of the body.
    const uint32_t crc = PsiCrc32(s);
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));

    auto& p = begin(pid, true, kAfcPayload);
    p[kHeaderSize] = 0x00;  // pointer_field
    // A section longer than 183 bytes is cut off; no continuation packet is written.
    std::copy_n(s.begin(), std::min(s.size(), kPayloadBytes - 1), p.begin() + kHeaderSize + 1);
    finish();
}

void TsPacketWriter::writePes(uint16_t pid, std::span<const uint8_t> pes, std::optional<uint64_t> pcr27MHz) {
    bool first = true;
    // The loop runs at least once, so an empty PES still gives one packet.
    while (first || !pes.empty()) {
        const std::optional<uint64_t> pcr = first ? pcr27MHz : std::nullopt;
        // Adaptation field: its length byte, the flags, the PCR, then stuffing to fill the packet.
        size_t adaptation = pcr ? 2 + kPcrFieldSize : 0;
        const size_t take = std::min(pes.size(), kPayloadBytes - adaptation);
        // The adaptation field grows to fill the packet: a last chunk of 100 bytes gives
        // adaptation 84, length byte 83, flags 0, and the rest stays 0xFF.
        adaptation = kPayloadBytes - take;
        auto& p = begin(pid, first, adaptation ? kAfcBoth : kAfcPayload);
        if (adaptation) {
            p[4] = static_cast<uint8_t>(adaptation - 1);
            // With adaptation 1 (183 payload bytes) there is only the length byte 0 and no flags
            // byte.
            if (adaptation >= 2) {
                p[5] = pcr ? kPcrFlag : 0x00;
                if (pcr) PutPcr(&p[6], *pcr);
            }
        }
        std::copy_n(pes.begin(), take, p.begin() + kHeaderSize + adaptation);
        finish();
        pes = pes.subspan(take);
        first = false;
    }
}

void TsPacketWriter::writePrivateData(uint16_t pid, std::span<const uint8_t> privateData) {
    constexpr size_t kFlagsAndLength = 2;  // flags, transport_private_data_length (after the length byte)
    auto& p = begin(pid, false, kAfcAdaptation);
    // adaptation_field_length 183 fills the whole packet after the header.
    p[4] = static_cast<uint8_t>(kPayloadBytes - 1);
    p[5] = kPrivateDataFlag;
    // At most 181 bytes fit after the length, flags and private data length bytes.
    const size_t n = std::min(privateData.size(), kPayloadBytes - 1 - kFlagsAndLength);
    p[6] = static_cast<uint8_t>(n);
    std::copy_n(privateData.begin(), n, p.begin() + 7);
    finish();
}

void TsPacketWriter::writeNull() {
    // The payload stays all 0xFF from begin.
    begin(kTsNullPid, false, kAfcPayload);
    finish();
}

std::vector<uint8_t> BuildPes(uint8_t streamId, uint64_t pts90kHz, std::optional<uint64_t> dts90kHz,
                              std::span<const uint8_t> payload) {
    // 5 bytes for the PTS, 10 with a DTS too.
    const uint8_t headerData = dts90kHz ? 10 : 5;
    // The 3 are the two flag bytes and PES_header_data_length.
    const size_t length = 3 + headerData + payload.size();  // bytes after PES_packet_length
    std::vector<uint8_t> pes = {0x00, 0x00, 0x01, streamId};
    const size_t coded = length > 0xFFFF ? 0 : length;
    pes.push_back(static_cast<uint8_t>(coded >> 8));
    pes.push_back(static_cast<uint8_t>(coded));
    pes.push_back(0x84);  // '10', data_alignment_indicator
    // PTS_DTS_flags '11' with a DTS, '10' with a PTS only.
    pes.push_back(dts90kHz ? 0xC0 : 0x80);
    pes.push_back(headerData);
    PutTimestamp(pes, dts90kHz ? kPtsWithDtsPrefix : kPtsOnlyPrefix, pts90kHz);
    if (dts90kHz) PutTimestamp(pes, kDtsPrefix, *dts90kHz);
    pes.insert(pes.end(), payload.begin(), payload.end());
    return pes;
}

}  // namespace streamgen
