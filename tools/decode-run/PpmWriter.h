// Pictures as binary PPM files (P6, 8-bit RGB), the form a test or a person can open anywhere.
#pragma once

#include <cstdint>
#include <string>

namespace decoderun {

// `rgb32`: width x height pixels of 4 bytes (B, G, R, unused), rows top down and packed. False
// with `error` set when the file cannot be written whole.
bool writePpm(const std::string& path, const uint8_t* rgb32, int width, int height, std::string& error);

}  // namespace decoderun
