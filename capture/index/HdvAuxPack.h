// The recording date and time carried by the auxiliary data of HDV transport streams: the 'D'
// pack of the auxiliary PES of 1080-line streams (registration "TSHV", stream type 0xA1) and
// the 5-byte packs of the "DVPK" packets of 720-line streams (registration "MTRM", stream type
// 0xA2), whose date and time packs use the IEC 61834 REC DATE / REC TIME layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "TsPacket.h"

namespace capture {

constexpr uint32_t kRegistrationTshv = 0x54534856;  // "TSHV"
constexpr uint32_t kRegistrationMtrm = 0x4D54524D;  // "MTRM"

struct TshvDatePack {
    uint64_t timeStamp;  // 40 bits; its low 33 bits are the DTS of the GOP it belongs to
    int64_t time;        // recording date and time, 0 when the pack has none or a field is unknown
};

// bytes begin at the start code 00 00 01 BF of an auxiliary PES and end with the packet. The 'D'
// pack right after PES_packet_length, or nothing when the PES holds another pack or the pack
// does not fit inside the PES, the packet and its own length.
std::optional<TshvDatePack> ParseTshvDatePack(std::span<const uint8_t> bytes);

// A "DVPK" packet's recording time (0 unless both packs are valid), or nothing when the packet is
// not one or lacks the date (0x92) or the time (0x93) pack.
std::optional<int64_t> ParseMtrmRecordingTime(const TsPacket& packet);

}  // namespace capture
