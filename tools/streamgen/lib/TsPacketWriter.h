// Transport stream packetiser of ISO/IEC 13818-1 for synthetic streams: 188-byte packets with
// per-PID continuity counters, PSI sections with their CRC, PES packets spread over packets
// (with a PCR in the first one when asked), adaptation-only packets with private data, and null
// packets. Packets go out as 188 bytes, or as 192 with the 4-byte source packet header of
// IEC 61883-4 (25-bit cycle time) that IEEE 1394 devices deliver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PsiSection.h"
#include "TsPacket.h"

namespace streamgen {

constexpr size_t kTsPacketBytes = fmt::kTsPacketSize;
constexpr size_t kTsSourcePacketBytes = fmt::kTsStridePacketSize;
constexpr uint16_t kTsNullPid = fmt::kNullPid;
constexpr uint64_t kSystemClockHz = fmt::kPcrClockHz;
constexpr uint64_t kPesClockHz = 90000;

using fmt::PsiCrc32;

class TsPacketWriter {
public:
    // packetSize: 188 or 192.
    explicit TsPacketWriter(size_t packetSize) : m_PacketSize(packetSize) {}

    size_t packetSize() const { return m_PacketSize; }
    uint64_t packetsWritten() const { return m_Packets; }
    std::vector<uint8_t>& output() { return m_Out; }

    // With a mux rate (bit/s) every packet has its place in time: packet n arrives at
    // n x 188 x 8 / rate seconds. Without one, the arrival time is what setArrivalTime gave.
    void setMuxRate(uint64_t bitsPerSecond) { m_MuxRate = bitsPerSecond; }
    void setArrivalTime(uint64_t time27MHz) { m_ArrivalTime = time27MHz; }
    // Arrival time (27 MHz) of the next packet written.
    uint64_t nextArrivalTime() const;

    // One section (table_id .. CRC_32 are formed here; body is what follows last_section_number)
    // in one packet with pointer_field 0; the rest of the packet is 0xFF.
    void writeSection(uint16_t pid, uint8_t tableId, uint16_t tableIdExtension,
                      std::span<const uint8_t> body);

    // A whole PES packet (header included) over as many packets as it needs; the first carries
    // payload_unit_start_indicator and, when given, a PCR; the last is filled up with adaptation
    // field stuffing.
    void writePes(uint16_t pid, std::span<const uint8_t> pes,
                  std::optional<uint64_t> pcr27MHz = std::nullopt);

    // An adaptation-only packet whose adaptation field carries transport_private_data.
    void writePrivateData(uint16_t pid, std::span<const uint8_t> privateData);

    void writeNull();

private:
    std::array<uint8_t, kTsPacketBytes>& begin(uint16_t pid, bool unitStart, uint8_t adaptationControl);
    void finish();

    size_t m_PacketSize;
    std::vector<uint8_t> m_Out;
    std::array<uint8_t, kTsPacketBytes> m_Packet{};
    std::array<uint8_t, 0x2000> m_Continuity{};  // next continuity_counter per PID
    uint64_t m_Packets = 0;
    uint64_t m_MuxRate = 0;
    uint64_t m_ArrivalTime = 0;
};

// Builds a PES packet: header with PTS (and DTS when given), then the payload.
// PES_packet_length is 0 (unbounded) when the packet would exceed 65535 bytes.
std::vector<uint8_t> BuildPes(uint8_t streamId, uint64_t pts90kHz, std::optional<uint64_t> dts90kHz,
                              std::span<const uint8_t> payload);

}  // namespace streamgen
