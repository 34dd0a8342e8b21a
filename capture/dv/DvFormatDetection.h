// Recognising a DV stream and announcing its format (IEC 61834 VAUX and AAUX packs): picture
// size, frame rate, aspect, bit rates and the format code, posted to the program's window.
#pragma once

#include <cstdint>
#include <optional>

#include "CaptureNotifier.h"
#include "DifBlock.h"
#include "DifBlockWalker.h"
#include "DvAnalysisState.h"
#include "RingView.h"
#include "StreamFormatState.h"

namespace capture {

// One VAUX block: the first 0x60 pack gives height, frame rate and (unless STYPE is 2) width;
// the first 0x61 pack with BCS 0 or 1 gives the aspect. Each value is stored in the format record
// and posted only when it differs from the one stored (posted) before. True once the block gave
// both packs.
bool ParseDvVauxBlock(const fmt::DifBlock& block, StreamFormatState& format, DvAnalysisState& state,
                      const CaptureNotifier& notifier);

// One audio block whose AAUX pack is 0x50: posts the audio bit rate (bits x rate x channels) when
// it changed. True when the block held the pack.
bool ParseDvAauxBlock(const fmt::DifBlock& block, DvAnalysisState& state, const CaptureNotifier& notifier);

// The format code of a frame-rate code: 25 frames/s is 576/50i, 29.97 and 30 are 480/60i, and any
// other rate 480/24P when the pulldown kind is 1; otherwise nothing.
std::optional<int32_t> DvFormatCodeForRate(int32_t frameRate, int32_t pulldown);

// Stores and posts the format code of the stored frame rate when there is one and it changed.
void PostDvFormatCode(StreamFormatState& format, const CaptureNotifier& notifier);

// Walks the whole blocks from read to end until both the VAUX packs and the AAUX source pack have
// been seen (over as many polls as it takes), then stores and posts the format code. True when
// the format is known, now or before.
bool DetectDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                    DvAnalysisState& state, const CaptureNotifier& notifier, DifScratch scratch);

// While the format code is unknown: at the first VAUX block that gives both VAUX packs, posts the
// format code, so the program can show it before the audio pack arrives.
void AnnounceDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                      DvAnalysisState& state, const CaptureNotifier& notifier, DifScratch scratch);

}  // namespace capture
