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
constexpr uint16_t kCatPid = 0x0001;   // conditional access table
constexpr uint16_t kTsdtPid = 0x0002;  // transport stream description table
constexpr uint16_t kNullPid = 0x1FFF;
constexpr size_t kTsHeaderSize = 4;  // sync byte .. continuity_counter
// The header, adaptation_field_length, the adaptation field's flags and a PCR: where a packet's
// times lie.
constexpr size_t kTsTimedHeaderSize = kTsHeaderSize + 2 + 6;
// transport_scrambling_control from this value on is reserved or scrambled ('10', '11').
constexpr uint8_t kTsScrambled = 2;
// The longest adaptation_field_length with a payload after it ('11') and without ('10').
constexpr uint8_t kTsMaxAdaptationWithPayload = 182;
constexpr uint8_t kTsMaxAdaptationOnly = 183;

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
    uint8_t scramblingControl = 0;      // transport_scrambling_control, 2 bits
    uint8_t adaptationControl = 0;      // TsAdaptationControl
    uint8_t continuityCounter = 0;      // 4 bits
    uint8_t adaptationFieldLength = 0;  // byte 4 when an adaptation field is present
    std::span<const uint8_t> payload;   // empty without payload or when the adaptation field fills the packet
    // Where the payload begins in the packet (188 when there is none); ParseTsHeader sets it too.
    size_t payloadStart = kTsPacketSize;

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

// The header fields of a packet from its first bytes, for a reader that looks at a packet before
// the whole of it has arrived: at least the 4-byte header, and kTsTimedHeaderSize bytes for a PCR.
// The PCR is read only when the bytes hold it; bytes and payload stay empty. NeedMore below 4
// bytes; Invalid for a first byte other than 0x47 (the fields are still filled).
ParseStatus ParseTsHeader(std::span<const uint8_t> head, TsPacket& packet);

// True when the bytes hold 0x47 at `at` and one stride (188 or 192) later: the start of a run of
// whole packets.
inline bool HasTsSyncAt(std::span<const uint8_t> bytes, size_t at, size_t stride) {
    return at + stride < bytes.size() && bytes[at] == kTsSyncByte && bytes[at + stride] == kTsSyncByte;
}

}  // namespace fmt
