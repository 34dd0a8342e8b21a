// The part of the stream-analysis state that DV and MPEG-2 TS analysis share: what the format
// decision found. Reset by a detection reset (all -1, not detected).
#pragma once

#include <cstdint>

namespace capture {

struct StreamFormatState {
    int32_t width = -1;
    int32_t height = -1;
    int32_t aspect = -1;      // AspectCode
    int32_t frameRate = -1;   // FrameRateCode
    int32_t pulldown = -1;    // 1..4, MPEG-2 TS only
    int32_t formatCode = -1;  // FormatCode, -1 while unknown
    int32_t detected = 0;     // 1 once the stream kind has been detected

    void reset() { *this = StreamFormatState{}; }
};

}  // namespace capture
