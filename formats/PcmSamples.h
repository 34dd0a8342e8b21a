// PCM sample layouts as files store them (width, byte order, integer, float or G.711 companding)
// and their conversion to the 16-bit signed little-endian samples the sound renders take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fmt {

enum class PcmCoding : uint8_t { Signed, Unsigned, Float, ALaw, MuLaw };

struct PcmLayout {
    uint8_t bytes;  // one sample of one channel: 1, 2, 3, 4 or 8
    bool bigEndian;
    PcmCoding coding;
};

// Converts whole samples of `in` into `out` (one int16 a sample) and returns how many; as many as
// both hold. Wider samples keep their top 16 bits, floats are scaled from -1..1 and clipped.
size_t PcmToS16(const PcmLayout& layout, std::span<const uint8_t> in, std::span<int16_t> out);

}  // namespace fmt
