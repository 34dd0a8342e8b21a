// The time code the program displays, packed from the TimecodeStore that the DV and MPEG-2 TS
// readers fill.
#pragma once

#include "SharedTypes.h"
#include "TimecodeStore.h"

namespace capture {

// 0xHHMMSSFF in BCD, or TIMECODE_UNKNOWN while the store's unknown flag is set. (A stream kind
// without time codes gives TIMECODE_UNKNOWN without asking the store.)
PackedTimecode GetDisplayTimecode(const TimecodeStore& store);

}  // namespace capture
