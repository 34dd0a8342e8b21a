// The last time code read from the stream. Starts at 00:00:00:00 (known) and is never reset.
#pragma once

#include <cstdint>

namespace capture {

struct TimecodeStore {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    uint32_t unknown = 0;  // 0 known, 1 unknown
};

}  // namespace capture
