// The kit's memory services: 32-byte aligned allocation, byte copy, zero fill and the in-place byte
// swap of 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace UMC {

constexpr size_t kKitAlignment = 32;

// Null when size is 0 or the memory is not there. Free with Free32.
void* Malloc32(size_t size);
void Free32(void* ptr);

struct Free32Deleter {
    void operator()(void* ptr) const { Free32(ptr); }
};
using AlignedBytes = std::unique_ptr<uint8_t[], Free32Deleter>;
inline AlignedBytes MakeAlignedBytes(size_t size) {
    return AlignedBytes(static_cast<uint8_t*>(Malloc32(size)));
}

void Copy8u(const uint8_t* src, uint8_t* dst, size_t len);
void Zero8u(uint8_t* dst, size_t len);
void Zero32s(int32_t* dst, size_t count);
// Swaps the two bytes of each of `count` 16-bit samples.
void SwapBytes16(uint16_t* samples, size_t count);

constexpr size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace UMC
