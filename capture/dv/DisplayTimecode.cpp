// Packing of the displayed time code.
#include "DisplayTimecode.h"

namespace capture {

namespace {

// Two BCD digits; the fields come from BCD digits, so they stay below 100.
constexpr uint32_t bcd(uint8_t v) { return uint32_t(v % 100 / 10) << 4 | uint32_t(v % 10); }

}  // namespace

PackedTimecode GetDisplayTimecode(const TimecodeStore& store) {
    if (store.unknown != 0) return TIMECODE_UNKNOWN;
    return bcd(store.hours) << 24 | bcd(store.minutes) << 16 | bcd(store.seconds) << 8 | bcd(store.frames);
}

}  // namespace capture
