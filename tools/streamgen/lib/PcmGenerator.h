// 16-bit little-endian PCM for the separate audio input of synthetic USB capture devices: the
// test tone, interleaved, continuing from one call to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TestPattern.h"

namespace streamgen {

class PcmGenerator {
public:
    // channels 1 (the left tone) or 2.
    PcmGenerator(int sampleRate, int channels);
    // `frames` sample frames: frames x channels x 2 bytes.
    std::vector<uint8_t> next(size_t frames);
    int channels() const { return m_Channels; }

private:
    TestTone m_Tone;
    int m_Channels;
    int64_t m_Position = 0;
};

}  // namespace streamgen
