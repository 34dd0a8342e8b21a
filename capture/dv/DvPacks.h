// The DV packs (IEC 61834-4) that the capture library decodes: VAUX source and source control,
// AAUX source and source control, and the time code of the subcode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "DifBlock.h"

namespace capture {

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

}  // namespace capture
