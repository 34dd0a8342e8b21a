// SMPTE 421M (VC-1) advanced profile: the start codes of its elementary stream (Annex E) and the
// picture size and frame rate of a sequence header (6.1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace fmt {

// Bitstream data unit types, the byte after 00 00 01.
constexpr uint8_t VC1_END_OF_SEQUENCE = 0x0A;
constexpr uint8_t VC1_SLICE = 0x0B;
constexpr uint8_t VC1_FIELD = 0x0C;
constexpr uint8_t VC1_FRAME = 0x0D;
constexpr uint8_t VC1_ENTRY_POINT = 0x0E;
constexpr uint8_t VC1_SEQUENCE_HEADER = 0x0F;
constexpr uint8_t VC1_SLICE_USER_DATA = 0x1B;
constexpr uint8_t VC1_FIELD_USER_DATA = 0x1C;
constexpr uint8_t VC1_FRAME_USER_DATA = 0x1D;
constexpr uint8_t VC1_ENTRY_POINT_USER_DATA = 0x1E;
constexpr uint8_t VC1_SEQUENCE_USER_DATA = 0x1F;

struct Vc1Sequence {
    int32_t width;
    int32_t height;
    double frameRate;  // 0 when the header states none
};

// The header's fields from the byte after its start code; nothing when cut short or not of the
// advanced profile.
std::optional<Vc1Sequence> ParseVc1SequenceHeader(std::span<const uint8_t> header);

}  // namespace fmt
