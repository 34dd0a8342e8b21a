// Sample frames per coded audio frame by audio stream type: the unit the audio renders size their
// buffers and timers in.
#pragma once

#include <array>
#include <cstdint>

#include "StreamInfo.h"

namespace UMC {

struct AudioFrameSamples {
    int32_t streamType;  // an AudioStreamType value
    uint32_t samples;
};

constexpr uint32_t kDefaultAudioFrameSamples = 1024;  // PCM and every other type

constexpr std::array<AudioFrameSamples, 4> kAudioFrameSamples{{
    {AC3_AUDIO, 1536},
    {MPEG1_AUDIO_L2, 1152},
    {MPEG1_AUDIO_L3, 1152},
    {MPEG2_AUDIO_L3, 576},
}};

constexpr uint32_t SamplesPerAudioFrame(int32_t streamType) {
    for (const auto& row : kAudioFrameSamples)
        if (row.streamType == streamType) return row.samples;
    return kDefaultAudioFrameSamples;
}

}  // namespace UMC
