// Writes a picture as a BMP file (24 bits per pixel, rows bottom-up), as screenshots are saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "VideoExport.h"

namespace plat {

// `bgrx` holds rows of 32-bit pixels (bytes B, G, R, X), `pitch` bytes apart. An existing file is
// replaced. False when the picture is empty or the file cannot be written whole (no partial file is
// left behind).
PLAT_VIDEO_API bool writeBmp(const std::string& utf8Path, const uint8_t* bgrx, int32_t width, int32_t height,
                             size_t pitch);

}  // namespace plat
