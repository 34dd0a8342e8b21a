// One MPEG-2 transport stream packet (ISO/IEC 13818-1, 2.4.3.2): the header fields and the payload,
// bounded by the packet and by the adaptation field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace capture {

constexpr uint32_t kTsPacketSize = 188;
constexpr uint8_t kTsSyncByte = 0x47;
constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kNullPid = 0x1FFF;

// adaptation_field_control, kept in place (byte 3 & 0x30).
enum TsAdaptationControl : uint8_t {
    TS_AFC_RESERVED = 0x00,
    TS_AFC_PAYLOAD_ONLY = 0x10,
    TS_AFC_ADAPTATION_ONLY = 0x20,
    TS_AFC_ADAPTATION_PAYLOAD = 0x30,
};

struct TsPacket {
    std::span<const uint8_t> bytes;  // the whole packet
    bool sync = false;               // byte 0 is 0x47 and the packet is whole
    bool payloadUnitStart = false;
    uint16_t pid = 0;
    uint8_t adaptationControl = 0;      // TsAdaptationControl
    uint8_t adaptationFieldLength = 0;  // byte 4 when an adaptation field is present
    std::span<const uint8_t> payload;   // empty without payload or when the adaptation field fills the packet

    // A whole packet with the sync byte on this PID (a negative PID is never matched).
    bool isOn(int32_t wantedPid) const { return sync && wantedPid >= 0 && pid == wantedPid; }
    size_t payloadOffset() const { return static_cast<size_t>(payload.data() - bytes.data()); }
};

// Reads the header of one packet. A span other than 188 bytes gives a packet without sync.
// An adaptation_field_length that runs past the packet leaves the payload empty.
TsPacket ParseTsPacket(std::span<const uint8_t> packet);

}  // namespace capture
