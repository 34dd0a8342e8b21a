// The MPEG audio frame header of ISO/IEC 11172-3, 2.4.1.3: the syncword and the bit rate.
#pragma once

#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

struct MpegAudioHeader {
    uint8_t bitrateIndex = 0;
};

// The header at bytes[0]: NeedMore when fewer than the three header bytes read are present,
// Invalid unless its first 12 bits (syncword) are all ones.
ParseStatus ReadMpegAudioHeader(std::span<const uint8_t> bytes, MpegAudioHeader& header);

// Bit rate in bit/s by the Layer II table. Free format (0) and the forbidden index (15) carry no
// rate of their own; they are shown as the highest one, 384 kbit/s.
uint32_t MpegAudioBitRate(uint8_t bitrateIndex);

}  // namespace fmt
