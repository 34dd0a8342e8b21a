// Writing a generated stream to the file named on the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace streamgen::cli {

// 0 when every byte reached the file, 1 otherwise.
inline int writeOutput(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}

}  // namespace streamgen::cli
