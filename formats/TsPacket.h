// One MPEG-2 transport stream packet (ISO/IEC 13818-1, 2.4.3.2): the header fields and the payload,
// bounded by the packet and by the adaptation field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ParseStatus.h"

namespace fmt {

constexpr uint32_t kTsPacketSize = 188;
// A packet as an IEEE 1394 source sends it: a 4-byte source packet header, then the 188 bytes.
constexpr uint32_t kTsStridePacketSize = 192;
constexpr uint32_t kTsStridePrefixSize = kTsStridePacketSize - kTsPacketSize;
constexpr uint8_t kTsSyncByte = 0x47;
constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kNullPid = 0x1FFF;
constexpr size_t kTsHeaderSize = 4;  // sync byte .. continuity_counter

// program_clock_reference: a 27 MHz clock, base (33 bits) x 300 + extension.
constexpr uint64_t kPcrClockHz = 27'000'000;
constexpr uint64_t kPcrModulus = (uint64_t(1) << 33) * 300;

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
    uint8_t continuityCounter = 0;      // 4 bits
    uint8_t adaptationFieldLength = 0;  // byte 4 when an adaptation field is present
    std::span<const uint8_t> payload;   // empty without payload or when the adaptation field fills the packet

    // program_clock_reference in 27 MHz ticks (base x 300 + extension), when the adaptation field
    // carries one.
    std::optional<uint64_t> pcr;

    // A whole packet with the sync byte on this PID (a negative PID is never matched).
    bool isOn(int32_t wantedPid) const { return sync && wantedPid >= 0 && pid == wantedPid; }
    size_t payloadOffset() const { return static_cast<size_t>(payload.data() - bytes.data()); }
};

// Reads the header of one packet into `packet`. Fewer than 188 bytes: NeedMore; more, or a first
// byte other than 0x47: Invalid (the header fields are still filled for a wrong sync byte). An
// adaptation_field_length that runs past the packet leaves the payload empty.
ParseStatus ParseTsPacket(std::span<const uint8_t> bytes, TsPacket& packet);

// True when the bytes hold 0x47 at `at` and one stride (188 or 192) later: the start of a run of
// whole packets.
inline bool HasTsSyncAt(std::span<const uint8_t> bytes, size_t at, size_t stride) {
    return at + stride < bytes.size() && bytes[at] == kTsSyncByte && bytes[at + stride] == kTsSyncByte;
}

}  // namespace fmt
