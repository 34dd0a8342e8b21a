// Format records and readers of written movies for the movie tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "AtomWalker.h"
#include "DeviceRecord.h"

namespace capture::test {

inline StreamFormatRecord MovieFormat(int width, int height, double fps, int channels = 2, int bits = 16,
                                      int rate = 48000) {
    StreamFormatRecord f;
    std::memset(&f, 0, sizeof f);
    f.Width = width;
    f.Height = height;
    f.FrameRate = fps;
    f.Channels = channels;
    f.BitsPerSample = bits;
    f.SamplesPerSec = rate;
    return f;
}

// Entries of a stsc, stco or stsz table (after version/flags and, for stsz, the sample size).
inline std::vector<uint32_t> TableWords(std::span<const uint8_t> b, const Atom* atom, uint32_t skip = 0) {
    std::vector<uint32_t> out;
    if (!atom) return out;
    const uint64_t countAt = atom->offset + 12 + skip;
    const uint32_t count = Be32(b, countAt);
    const uint32_t words = atom->type == "stsc" ? 3 : (atom->type == "stts" ? 2 : 1);
    for (uint64_t i = 0; i < uint64_t(count) * words; ++i) out.push_back(Be32(b, countAt + 4 + 4 * i));
    return out;
}

}  // namespace capture::test
