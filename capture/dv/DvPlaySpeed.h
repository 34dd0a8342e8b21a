// Whether the deck plays at normal speed, from the DV stream's AAUX source-control pack.
#pragma once

#include <cstdint>

#include "DifBlockWalker.h"
#include "RingView.h"

namespace capture {

// The latest audio block before end (the block at read is not looked at) whose AAUX pack is 0x51:
// true when its speed byte (PC3) is not one of normal forward play. False without such a block.
bool CheckDvPlaySpeed(const RingView& ring, uint32_t read, uint32_t end, DifScratch scratch);

}  // namespace capture
