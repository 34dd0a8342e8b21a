// The eight standard video frame rates, with the frame duration drivers state for each (100 ns
// units) and the frame-rate code of the capture interface.
#pragma once

#include <cstdint>

namespace fmt {

struct FrameRate {
    double rate;              // nominal frames per second
    int64_t avgTimePerFrame;  // 100 ns units
    int32_t code;             // 1..8: 23.976, 24, 25, 29.97, 30, 50, 59.94, 60
};

inline constexpr FrameRate kFrameRates[] = {
    {23.976, 417083, 1}, {24, 416667, 2}, {25, 400000, 3},    {29.97, 333667, 4},
    {30, 333333, 5},     {50, 200000, 6}, {59.94, 166833, 7}, {60, 166667, 8},
};
static_assert(sizeof kFrameRates / sizeof kFrameRates[0] == 8);

// The row of a nominal rate, compared exactly (a device reports one of the nominal rates).
const FrameRate* FrameRateOfRate(double rate);
// The row of a rate within a thousandth of a frame per second (rates read from text).
const FrameRate* FrameRateNear(double rate);
const FrameRate* FrameRateOfAvgTimePerFrame(int64_t avgTimePerFrame);
// The row of a frame-rate code (1..8, as an MPEG-2 frame_rate_code numbers them too).
const FrameRate* FrameRateOfCode(int32_t code);

}  // namespace fmt
