// Recognising a DV stream and announcing its format (IEC 61834 VAUX and AAUX packs): picture
// size, frame rate, aspect, bit rates and the format code, noted for the engine to
// announce.
#pragma once

#include <cstdint>
#include <optional>

#include "DifBlock.h"
#include "DifBlockWalker.h"
#include "DvAnalysisState.h"
#include "FormatFindings.h"
#include "RingView.h"
#include "StreamFormatState.h"

namespace capture {

// One VAUX block: the first 0x60 pack gives height, frame rate and (unless STYPE is 2) width;
// the first 0x61 pack with BCS 0 or 1 gives the aspect. Each value is stored in the format record
// and noted only when it differs from the one stored (noted) before. True once the block gave
// both packs.
bool ParseDvVauxBlock(const fmt::DifBlock& block, StreamFormatState& format, DvAnalysisState& state,
                      FormatFindings& found);

// One audio block whose AAUX pack is 0x50: notes the audio bit rate (bits x rate x channels) when
// it changed. True when the block held the pack.
bool ParseDvAauxBlock(const fmt::DifBlock& block, DvAnalysisState& state, FormatFindings& found);

// The format code of a frame-rate code: 25 frames/s is 576/50i, 29.97 and 30 are 480/60i, and any
// other rate 480/24P when the pulldown kind is 1; otherwise nothing.
std::optional<int32_t> DvFormatCodeForRate(int32_t frameRate, int32_t pulldown);

// Stores and notes the format code of the stored frame rate when there is one and it changed.
void NoteDvFormatCode(StreamFormatState& format, FormatFindings& found);

// Walks the whole blocks from read to end until both the VAUX packs and the AAUX source pack have
// been seen (over as many polls as it takes), then stores and notes the format code. True when
// the format is known, now or before.
bool DetectDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                    DvAnalysisState& state, FormatFindings& found, DifScratch scratch);

// While the format code is unknown: at the first VAUX block that gives both VAUX packs, notes the
// format code, so the program can show it before the audio pack arrives.
void AnnounceDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                      DvAnalysisState& state, FormatFindings& found, DifScratch scratch);

}  // namespace capture
