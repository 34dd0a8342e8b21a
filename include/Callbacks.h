// Callback types the libraries call into the program with.
#pragma once

#include <cstdint>

// Captured bytes for the preview; called on the capture thread. Returns 1 when the bytes were
// accepted (and, on a start call, playing started).
using PreviewCallBackFunc = int (*)(const uint8_t* video, int videoLength, const uint8_t* audio,
                                    int audioLength, int start);

// Level peaks (largest |sample|, up to 32768), about every 100 ms on the decoder's monitor thread.
// The callee may change all three.
using LevelMeterCallBackFunc = void (*)(uint16_t* left, uint16_t* right, uint8_t* updated);

// A decoded picture as an RGB32 copy; the receiver owns the record and its pixels (delete[] Bits,
// then delete the record).
struct ImageBitsFrame {
    uint8_t* Bits;
    int32_t Width;
    int32_t Height;
    int32_t Size;  // Width x Height x 4
    int64_t FrameIndex;
    uint32_t TickCount;
    void* Reserved;  // always null
};
using ImageBitsCallBackFunc = void (*)(ImageBitsFrame* frame);
