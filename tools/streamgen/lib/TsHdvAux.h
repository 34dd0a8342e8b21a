// The auxiliary data of synthetic HDV transport streams:
// - "TSHV": one private_stream_2 PES (00 00 01 BF) per picture with a 'D' pack (the picture's
//   DTS, pulldown and progressive flags, time code, recording date and time) and optionally an
//   'H' pack (frame kind).
// - "MTRM": the private data of an adaptation-only "DVPK" packet: 5-byte packs 0x13 (time code),
//   0x92 (recording date) and 0x93 (recording time), laid out as the packs of IEC 61834.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "DvPackBuilder.h"

namespace streamgen {

// 'D' pack byte 15: pulldown kind in bits 2..0, progressive in bit 7.
uint8_t TshvVideoFlags(int pulldown, bool progressive);

// The whole auxiliary PES. hPackCode: byte 8 of an 'H' pack after the 'D' pack, or none.
std::vector<uint8_t> BuildTshvAuxPes(uint64_t dts90kHz, uint8_t videoFlags, const DvTimePackValues& values,
                                     std::optional<uint8_t> hPackCode);

// transport_private_data of a DVPK packet: "DVPK", a reserved byte, then the packs (unused pack
// positions carry 0xFF "no information" packs).
std::vector<uint8_t> BuildDvpkPrivateData(const DvTimePackValues& values);

}  // namespace streamgen
