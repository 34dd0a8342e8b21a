// A bounded most-significant-bit-first reader for the bit fields of video headers. A read past the
// end fails and sets a sticky failure flag instead of returning made-up bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fmt {

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}

    bool ok() const { return !m_Failed; }
    // The next n bits (n up to 32) as a number; 0 and failure when fewer remain.
    uint32_t bits(unsigned n) {
        if (m_Failed || n > 32 || m_Pos + n > m_Bytes.size() * 8) {
            m_Failed = true;
            return 0;
        }
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++m_Pos) v = v << 1 | ((m_Bytes[m_Pos / 8] >> (7 - m_Pos % 8)) & 1u);
        return v;
    }
    bool flag() { return bits(1) != 0; }

private:
    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;  // in bits
    bool m_Failed = false;
};

}  // namespace fmt
