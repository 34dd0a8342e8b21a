// Start-code prefix search (00 00 01 xx) shared by the PES layer (ISO/IEC 13818-1) and the video
// elementary stream (ISO/IEC 13818-2). A start code counts only when its code byte is present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fmt {

constexpr size_t kNoStartCode = static_cast<size_t>(-1);
constexpr size_t kStartCodeSize = 4;  // 00 00 01 and the code byte

// Position of the first start code at or after `from`, or kNoStartCode.
inline size_t FindStartCode(std::span<const uint8_t> bytes, size_t from) {
    for (size_t i = from; i + kStartCodeSize <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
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
