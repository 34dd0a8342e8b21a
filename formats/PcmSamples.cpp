/*
 * PcmToS16 reads each whole sample as an unsigned number in its stored byte order, and Convert
 * turns it into one int16 by its coding. Integers keep their top 16 bits; floats are
 * reinterpreted, clipped and scaled; G.711 bytes are expanded. A layout of 0 or more than 8 bytes
 * converts nothing.
 */
#include "PcmSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace fmt {
namespace {

// The sample's bits as an unsigned number of layout.bytes bytes.
uint64_t RawSample(const uint8_t* p, const PcmLayout& layout) {
    uint64_t v = 0;
    for (uint8_t i = 0; i < layout.bytes; ++i) {
        const uint8_t byte = layout.bigEndian ? p[i] : p[layout.bytes - 1 - i];
        v = v << 8 | byte;
    }
    return v;
}

// The top 16 bits of a signed integer sample of `bits` bits.
int16_t TopOfSigned(uint64_t v, unsigned bits) {
    const uint64_t sign = uint64_t{1} << (bits - 1);
    // Xor then subtract sign-extends: 24-bit 0xFFFFFF becomes 0x7FFFFF - 0x800000 = -1, and
    // shifting down by 8 leaves -1.
    const int64_t value = static_cast<int64_t>((v ^ sign) - sign);  // sign-extended
    return static_cast<int16_t>(bits > 16 ? value >> (bits - 16) : value << (16 - bits));
}

// Clipped before scaling: a garbage value far beyond full scale (infinity too) would overflow the
// rounding.
int16_t FromFloat(double f) {
    if (std::isnan(f)) return 0;
    // +1.0 scales to 32768, beyond int16, hence the min; -1.0 gives -32768, which fits.
    return static_cast<int16_t>(std::min(std::lround(std::clamp(f, -1.0, 1.0) * 32768.0), 32767L));
}

// ITU-T G.711.
int16_t FromALaw(uint8_t a) {
    a ^= 0x55;
    const int exponent = (a >> 4) & 7;
    int magnitude = (a & 0x0F) << 4;
    magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
    // 0xD5 becomes 0x80 after the xor: exponent 0 and magnitude 8 with the sign bit set give +8.
    return static_cast<int16_t>(a & 0x80 ? magnitude : -magnitude);
}

int16_t FromMuLaw(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    const int exponent = (u >> 4) & 7;
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
    // 0xFF complements to 0: magnitude 0x84 with the sign clear gives 0x84 - 0x84 = 0.
    return static_cast<int16_t>(u & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

int16_t Convert(const uint8_t* p, const PcmLayout& layout) {
    const uint64_t v = RawSample(p, layout);
    const unsigned bits = layout.bytes * 8u;
    switch (layout.coding) {
        case PcmCoding::Signed:
            return TopOfSigned(v, bits);
        case PcmCoding::Unsigned:
            // Flipping the top bit maps offset binary onto signed, so the 8-bit midpoint 0x80
            // becomes 0.
            return TopOfSigned(v ^ (uint64_t{1} << (bits - 1)), bits);
        case PcmCoding::Float:
            if (layout.bytes == 4) return FromFloat(std::bit_cast<float>(static_cast<uint32_t>(v)));
            if (layout.bytes == 8) return FromFloat(std::bit_cast<double>(v));
            return 0;
        case PcmCoding::ALaw:
            return FromALaw(static_cast<uint8_t>(v));
        case PcmCoding::MuLaw:
            return FromMuLaw(static_cast<uint8_t>(v));
    }
    return 0;
}

}  // namespace

size_t PcmToS16(const PcmLayout& layout, std::span<const uint8_t> in, std::span<int16_t> out) {
    if (layout.bytes == 0 || layout.bytes > 8) return 0;
    // Trailing bytes short of a whole sample are left unread: 10 bytes of 3-byte samples give 3.
    const size_t count = std::min(in.size() / layout.bytes, out.size());
    for (size_t i = 0; i < count; ++i) out[i] = Convert(in.data() + i * layout.bytes, layout);
    return count;
}

}  // namespace fmt
