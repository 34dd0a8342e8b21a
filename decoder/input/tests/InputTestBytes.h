// Bytes the input tests push: the two-byte picture markers and counting runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace inputtest {

inline const uint8_t kSoi[2] = {0xFF, 0xD8};
inline const uint8_t kEoi[2] = {0xFF, 0xD9};

inline std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

}  // namespace inputtest
