// Start-code prefix search (00 00 01 xx) shared by the PES layer (ISO/IEC 13818-1) and the video
// elementary stream (ISO/IEC 13818-2). A start code counts only when its code byte is present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fmt {

constexpr size_t kNoStartCode = static_cast<size_t>(-1);
constexpr size_t kStartCodeSize = 4;  // 00 00 01 and the code byte

// Position of the first start code at or after `from`, or kNoStartCode. The prefix's 0x01 is
// looked for with memchr and its two zeros checked behind it, so long runs without one cost little.
inline size_t FindStartCode(std::span<const uint8_t> bytes, size_t from) {
    if (bytes.size() < kStartCodeSize || from > bytes.size() - kStartCodeSize) return kNoStartCode;
    const size_t lastOne = bytes.size() - 2;  // the 0x01 of the last prefix that has its code byte
    for (size_t one = from + 2; one <= lastOne; ++one) {
        const void* found = std::memchr(bytes.data() + one, 1, lastOne + 1 - one);
        if (!found) break;
        one = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data());
        if (bytes[one - 1] == 0 && bytes[one - 2] == 0) return one - 2;
    }
    return kNoStartCode;
}

// Position of the first start code with this code byte at or after `from`, or kNoStartCode.
inline size_t FindStartCode(std::span<const uint8_t> bytes, size_t from, uint8_t code) {
    for (size_t i = FindStartCode(bytes, from); i != kNoStartCode; i = FindStartCode(bytes, i + 1)) {
        if (bytes[i + 3] == code) return i;
    }
    return kNoStartCode;
}

}  // namespace fmt
