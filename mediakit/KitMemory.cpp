/*
 * Wraps the C library for 32-byte aligned allocation, copying, zero filling and swapping the bytes
 * of 16-bit samples. Each call treats a length of zero as nothing to do.
 */
#include "KitMemory.h"

#include <cstdlib>
#include <cstring>

namespace UMC {

void* Malloc32(size_t size) {
    if (size == 0) return nullptr;
    // std::aligned_alloc needs a size that is a multiple of the alignment, so 33 bytes becomes 64.
    return std::aligned_alloc(kKitAlignment, AlignUp(size, kKitAlignment));
}

void Free32(void* ptr) { std::free(ptr); }

void Copy8u(const uint8_t* src, uint8_t* dst, size_t len) {
    // memmove copies overlapping ranges correctly.
    if (len) std::memmove(dst, src, len);
}

void Zero8u(uint8_t* dst, size_t len) {
    if (len) std::memset(dst, 0, len);
}

void Zero32s(int32_t* dst, size_t count) {
    if (count) std::memset(dst, 0, count * sizeof(int32_t));
}

void SwapBytes16(uint16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint16_t>((samples[i] << 8) | (samples[i] >> 8));
}

}  // namespace UMC
