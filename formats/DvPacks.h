// The DV packs (IEC 61834-4) that the capture library decodes: VAUX source and source control,
// AAUX source and source control, and the time code of the subcode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "DifBlock.h"

namespace fmt {

// Two-digit BCD fields of pack bytes: units in bits 3..0, tens in the field mask's bits above
// them. The masks by the tens bits they hold:
constexpr uint8_t kBcdTens1 = 0x1F;  // bit 4: month
constexpr uint8_t kBcdTens2 = 0x3F;  // bits 5..4: frames, day, hours
constexpr uint8_t kBcdTens3 = 0x7F;  // bits 6..4: seconds, minutes
constexpr uint8_t kBcdTens4 = 0xFF;  // bits 7..4: year

// The field's value, whatever its bits.
constexpr uint8_t BcdValue(uint8_t byte, uint8_t fieldMask) {
    return static_cast<uint8_t>(((byte & fieldMask) >> 4) * 10 + (byte & 0x0F));
}
// The field's value, or nothing when every bit of the field is set (the packs' "no information").
constexpr std::optional<uint8_t> BcdField(uint8_t byte, uint8_t fieldMask) {
    if ((byte & fieldMask) == fieldMask) return std::nullopt;
    return BcdValue(byte, fieldMask);
}

// 0x60 VAUX source, PC3.
struct VauxSource {
    bool system50 = false;  // 50/60 flag: 625/50
    uint8_t stype = 0;      // STYPE, bits 4..0
};
VauxSource DecodeVauxSource(DifPack pack);

// 0x61 VAUX source control.
struct VauxSourceControl {
    uint8_t disp = 0;  // PC2 bits 2..0: display mode, 0 = 4:3 full frame
    uint8_t bcs = 0;   // PC3 bits 1..0: broadcast system
};
VauxSourceControl DecodeVauxSourceControl(DifPack pack);

// 0x50 AAUX source: channels from CHN (PC2 bits 6..5: one or two channels in each of the frame's
// two audio blocks), sample rate from SMP (PC4 bits 5..3), quantisation from QU (PC4 bits 1..0).
struct AauxSource {
    int32_t channels = 2;
    int32_t sampleRate = 48000;
    int32_t bits = 16;
};
AauxSource DecodeAauxSource(DifPack pack);

// 0x51 AAUX source control PC3 (direction and speed): true for forward play at normal speed,
// as IEC 61834 writes it for either system (0xF8 for 525/60, 0xE4 for 625/50), the forms some
// decks write (0xA0) and "no information" (0xFF).
bool IsNormalPlaySpeed(uint8_t pc3);

// 0x13 time code: each field in binary, or nothing when it carries the all-ones pattern.
struct TimecodePackFields {
    std::optional<uint8_t> frames;   // PC1: tens bits 5..4, units 3..0
    std::optional<uint8_t> seconds;  // PC2: tens bits 6..4
    std::optional<uint8_t> minutes;  // PC3: tens bits 6..4
    std::optional<uint8_t> hours;    // PC4: tens bits 5..4
};
TimecodePackFields DecodeTimecodePack(DifPack pack);

// The first pack with this header in the VAUX blocks of a frame (whole DIF blocks from the
// frame's start; a partial block at the end is not read). The REC DATE and REC TIME packs are
// decoded by the recording index (RecordingDateTime.h).
std::optional<DifPack> FindVauxPack(std::span<const uint8_t> frame, uint8_t packHeader);

}  // namespace fmt
