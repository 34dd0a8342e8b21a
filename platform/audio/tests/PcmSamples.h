// 16-bit samples of the audio tests as bytes and back, and the stereo format they play in.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "AudioFormat.h"

namespace plat {

constexpr AudioFormat kStereo16{2, 48000, 2};

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

inline std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

}  // namespace plat
