// The headers of ISO/IEC 13818-2 video that stream analysis reads: sequence header, sequence
// extension, picture coding extension and group_of_pictures header, each parsed from a span that
// begins at its start code and is bounded by the bytes at hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ParseStatus.h"

namespace fmt {

constexpr uint8_t kSliceStartCode = 0x01;  // the first slice (vertical position 1)
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kGroupStartCode = 0xB8;

// extension_start_code_identifier
enum Mpeg2ExtensionId : uint8_t {
    EXT_SEQUENCE = 1,
    EXT_PICTURE_CODING = 8,
};

struct SequenceHeader {
    uint16_t horizontalSize = 0;  // horizontal_size_value
    uint16_t verticalSize = 0;    // vertical_size_value
    uint8_t aspectRatio = 0;      // aspect_ratio_information
    uint8_t frameRateCode = 0;    // frame_rate_code
    uint32_t bitRateValue = 0;    // bit_rate_value (18 bits, units of 400 bit/s)
};

struct SequenceExtension {
    uint8_t profile = 0;  // bits 2..0 of profile_and_level_indication's profile nibble
    uint8_t level = 0;    // level nibble
};

struct PictureCodingExtension {
    bool repeatFirstField = false;
    bool progressiveFrame = false;
};

struct GopTimeCode {
    bool allOnes = false;  // the four bytes holding time_code are all 0xFF: no time code
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t pictures = 0;
};

// Extension id of an extension start code (bytes from its start code), or nullopt.
std::optional<uint8_t> ReadExtensionId(std::span<const uint8_t> bytes);

// Each reads the header whose start code begins at bytes[0] (the code byte is the caller's
// business): Ok, or NeedMore when the header's fixed part runs past the bytes.
ParseStatus ParseSequenceHeader(std::span<const uint8_t> bytes, SequenceHeader& header);
// The sequence header up to frame_rate_code only (sizes, aspect ratio, frame rate; bit rate left
// at 0): what a probe needs from the first eight bytes.
ParseStatus ParseSequencePictureFormat(std::span<const uint8_t> bytes, SequenceHeader& header);
ParseStatus ParseSequenceExtension(std::span<const uint8_t> bytes, SequenceExtension& extension);
ParseStatus ParsePictureCodingExtension(std::span<const uint8_t> bytes, PictureCodingExtension& extension);
ParseStatus ParseGopTimeCode(std::span<const uint8_t> bytes, GopTimeCode& timeCode);

// frame_rate_code of the first sequence header (00 00 01 B3) that lies in the
// bytes up to frame_rate_code, or nullopt.
std::optional<uint8_t> FindSequenceFrameRateCode(std::span<const uint8_t> bytes);

// The profile/level code (0..11) shown for a profile and level; 0 for pairs outside the table.
int32_t ProfileLevelCode(uint8_t profile, uint8_t level);

}  // namespace fmt
