// A file's duration from its time stamps: the first near the start, the last near the end, and
// ten probes between them that find where the times jump (recorded as check points, so that the
// span counts the time on both sides of a jump). Files only; the parser's position is kept.
#pragma once

#include <cstdint>

#include "CheckPoints.h"

namespace UMC {

struct TimeSpan {
    double firstTime = -1.0;
    uint64_t firstPosition = 0;
    double lastTime = -1.0;
    uint64_t lastPosition = 0;
    double duration = -1.0;  // -1 unknown
    double byteRate = -1.0;  // bytes per second, -1 unknown
};

// Fills `span` (duration -1 when the file gives no usable times) and adds the jumps it finds to the
// check points, whose parser it reads.
void EstimateDuration(CheckPoints& points, TimeSpan& span);

}  // namespace UMC
