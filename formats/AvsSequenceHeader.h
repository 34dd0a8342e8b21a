// AVS video (GB/T 20090.2): the start codes of its elementary stream and the picture size and
// frame rate of a video sequence header (7.1.2.2).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace fmt {

// Start code values, the byte after 00 00 01 (slices are 0x00..0xAF).
constexpr uint8_t AVS_LAST_SLICE = 0xAF;
constexpr uint8_t AVS_VIDEO_SEQUENCE_START = 0xB0;
constexpr uint8_t AVS_VIDEO_SEQUENCE_END = 0xB1;
constexpr uint8_t AVS_USER_DATA = 0xB2;
constexpr uint8_t AVS_I_PICTURE = 0xB3;
constexpr uint8_t AVS_EXTENSION = 0xB5;
constexpr uint8_t AVS_PB_PICTURE = 0xB6;
constexpr uint8_t AVS_VIDEO_EDIT = 0xB7;

struct AvsSequence {
    int32_t width;
    int32_t height;
    double frameRate;  // 0 for a reserved frame_rate_code
};

// The header's fields from the byte after its start code; nothing when cut short.
std::optional<AvsSequence> ParseAvsSequenceHeader(std::span<const uint8_t> header);

}  // namespace fmt
