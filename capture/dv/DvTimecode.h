// The time code of a DV stream: the 0x13 pack of the subcode (IEC 61834-4), kept in the
// TimecodeStore.
#pragma once

#include <cstdint>

#include "DifBlock.h"
#include "DifBlockWalker.h"
#include "RingView.h"
#include "TimecodeStore.h"

namespace capture {

// A subcode block's first 0x13 pack (sync blocks 0..5) fills the store field by field, frames
// first; the first field with the all-ones pattern stops it. The unknown flag is cleared only
// when the hours were read too. True when the block held the pack.
bool ParseDvSubcodeTimecode(const fmt::DifBlock& block, TimecodeStore& store);

// The first time-code pack of the whole blocks from read to end, into the store. True when one
// was found.
bool ReadDvTimecode(const RingView& ring, uint32_t read, uint32_t end, TimecodeStore& store,
                    DifScratch scratch);

}  // namespace capture
