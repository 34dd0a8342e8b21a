// The decoder library's copy of the stream format the program declared for a pushed stream: what
// the packed YUV and Motion-JPEG splitters size their tracks by. The DV splitter finds its layout
// in the stream and does not read it.
#pragma once

#include <cstdint>

namespace UMC {

struct StreamDescription {
    uint8_t Valid = 0;  // 1 when a format was given
    int16_t Width = 0;
    int16_t Height = 0;
    int32_t SamplesPerSec = 0;
    int32_t BitsPerSample = 0;
    int32_t Channels = 2;
    double FrameRate = 0.0;
};

}  // namespace UMC
