// The MPEG audio frame header of ISO/IEC 11172-3, 2.4.1.3: the syncword and the bit rate.
#pragma once

#include <cstddef>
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

namespace fmt {

// The whole frame header of ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 (lower sampling
// frequencies, and the unofficial 2.5 extension): what a frame walk needs.
struct MpegAudioFrameHeader {
    uint8_t version = 0;   // 1: MPEG-1, 2: MPEG-2 LSF, 25: MPEG-2.5
    uint8_t layer = 0;     // 1, 2 or 3
    uint32_t bitRate = 0;  // bit/s
    uint32_t samplingFrequency = 0;
    uint32_t frameLength = 0;  // bytes, padding included
    uint32_t samplesPerFrame = 0;
    uint8_t mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    uint8_t channels() const { return mode == 3 ? 1 : 2; }
};

// NeedMore below four bytes; Invalid without the syncword, for the reserved version or layer,
// free format (bitrate_index 0, the frame length cannot be known), bitrate_index 15 or
// sampling_frequency 3.
ParseStatus ReadMpegAudioFrameHeader(std::span<const uint8_t> bytes, MpegAudioFrameHeader& header);

// The longest frame a header can give: Layer II at 160 kbit/s and 8 kHz (MPEG-2.5), padded.
inline constexpr size_t kMpegAudioLargestFrameBytes = 2881;

}  // namespace fmt
