// How a ring's channels fold into a mono or stereo output: weights per input channel for the
// left and right outputs, by input channel count (interleaving in the WAVE order: front left,
// front right, front centre, low frequency, back left, back right, side left, side right).
#pragma once

#include <array>
#include <cstddef>

namespace plat {

struct ChannelDownmix {
    int channels;               // input channel count
    std::array<float, 8> left;  // weight of each input channel in the left output
    std::array<float, 8> right;
};

constexpr float kDownmixHalfPower = 0.70710678f;
constexpr float kH = kDownmixHalfPower;

// Front channels go to their side, centres to both at half power, the low-frequency channel is
// dropped, back and side channels go to their side at half power.
constexpr std::array<ChannelDownmix, 8> kChannelDownmix{{
    {1, {1}, {1}},
    {2, {1, 0}, {0, 1}},
    {3, {1, 0, kH}, {0, 1, kH}},                                    // FL FR FC
    {4, {1, 0, kH, 0}, {0, 1, 0, kH}},                              // FL FR BL BR
    {5, {1, 0, kH, kH, 0}, {0, 1, kH, 0, kH}},                      // FL FR FC BL BR
    {6, {1, 0, kH, 0, kH, 0}, {0, 1, kH, 0, 0, kH}},                // FL FR FC LFE BL BR
    {7, {1, 0, kH, 0, kH, kH, 0}, {0, 1, kH, 0, kH, 0, kH}},        // FL FR FC LFE BC SL SR
    {8, {1, 0, kH, 0, kH, 0, kH, 0}, {0, 1, kH, 0, 0, kH, 0, kH}},  // FL FR FC LFE BL BR SL SR
}};
static_assert(kChannelDownmix.size() == 8);

inline const ChannelDownmix* downmixFor(int channels) {
    for (const auto& d : kChannelDownmix)
        if (d.channels == channels) return &d;
    return nullptr;
}

}  // namespace plat
