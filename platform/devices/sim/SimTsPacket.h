// The transport-packet fields a simulated HDV source paces by (ISO/IEC 13818-1): sync byte,
// adaptation_field_control, the adaptation field's PCR, and the payload, where an MPEG-2 video
// sequence header gives the frame rate. Every offset is checked against the 188-byte packet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ByteReader.h"

namespace plat::devices::sim {

constexpr size_t TS_PACKET_BYTES = 188;
constexpr uint8_t TS_SYNC_BYTE = 0x47;
constexpr size_t TS_HEADER_BYTES = 4;
constexpr uint8_t TS_AF_PCR_FLAG = 0x10;
constexpr uint64_t PCR_CLOCK_HZ = 27'000'000;
constexpr uint64_t PCR_MODULUS = (uint64_t(1) << 33) * 300;

// Needs a whole packet.
inline bool tsSyncOk(std::span<const uint8_t> packet) {
    return packet.size() >= TS_PACKET_BYTES && packet[0] == TS_SYNC_BYTE;
}

// program_clock_reference in 27 MHz ticks, when the packet carries one.
inline std::optional<uint64_t> tsPcr(std::span<const uint8_t> packet) {
    fmt::ByteReader r(packet.first(std::min(packet.size(), TS_PACKET_BYTES)));
    r.skip(3);
    const uint8_t afc = (r.u8() >> 4) & 0x3;
    if (!(afc & 0x2)) return std::nullopt;
    const uint8_t afLength = r.u8();
    fmt::ByteReader af = r.sub(afLength);
    if (r.failed() || afLength < 7) return std::nullopt;
    if (!(af.u8() & TS_AF_PCR_FLAG)) return std::nullopt;
    const uint32_t hi = af.u32be();
    const uint16_t lo = af.u16be();
    if (af.failed()) return std::nullopt;
    const uint64_t base = uint64_t(hi) << 1 | (lo >> 15);
    const uint64_t ext = lo & 0x1FF;
    return base * 300 + ext;
}

// The packet's payload bytes (empty when it has none or its adaptation field overruns it).
inline std::span<const uint8_t> tsPayload(std::span<const uint8_t> packet) {
    fmt::ByteReader r(packet.first(std::min(packet.size(), TS_PACKET_BYTES)));
    r.skip(3);
    const uint8_t afc = (r.u8() >> 4) & 0x3;
    if (!(afc & 0x1)) return {};
    if (afc & 0x2) r.skip(r.u8());
    return r.failed() ? std::span<const uint8_t>{} : r.rest();
}

// frame_rate_code of an MPEG-2 sequence header (00 00 01 B3) that lies whole in the payload.
inline std::optional<uint8_t> tsSequenceFrameRateCode(std::span<const uint8_t> payload) {
    constexpr size_t START_CODE = 4;
    constexpr size_t RATE_BYTE = 7;  // after 12+12 bits of size and 4 bits of aspect
    for (size_t i = 0; i + RATE_BYTE < payload.size(); ++i) {
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1 && payload[i + 3] == 0xB3) {
            static_assert(RATE_BYTE >= START_CODE);
            return static_cast<uint8_t>(payload[i + RATE_BYTE] & 0x0F);
        }
    }
    return std::nullopt;
}

}  // namespace plat::devices::sim
