// Colour formats of decoded pictures, numbered as the decoder library numbers them throughout.
#pragma once

#include <cstdint>

namespace UMC {

enum ColorFormat : int32_t {
    NONE = -1,
    YV12 = 0,
    NV12 = 1,
    YUY2 = 2,
    UYVY = 3,
    YUV411 = 4,
    YUV420 = 5,
    YUV422 = 6,
    YUV444 = 7,
    YUV420M = 8,  // the 4:2:0 output layout of the SMPTE 421M decoder
    Y411 = 9,
    Y41P = 10,
    RGB32 = 11,  // B, G, R, X per pixel, X = 0
    RGB24 = 12,  // B, G, R per pixel
    RGB565 = 13,
    RGB555 = 14,
    RGB444 = 15,
    GRAY = 16,
    YUV420A = 17,
    YUV422A = 18,
    YUV444A = 19,
    YVU9 = 20,
    GRAYA = 21,
    D3D_SURFACE = 22,
};

}  // namespace UMC
