// The JPEG marker and segment walk (ITU-T T.81 Annex B) over one picture of the interchange
// format, from SOI through EOI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

constexpr uint8_t kJpegMarkerPrefix = 0xFF;
constexpr uint8_t kJpegSOI = 0xD8;
constexpr uint8_t kJpegEOI = 0xD9;
constexpr uint8_t kJpegSOS = 0xDA;
constexpr uint8_t kJpegDHT = 0xC4;
constexpr uint8_t kJpegAPP0 = 0xE0;

struct JpegImage {
    size_t length = 0;  // SOI to EOI inclusive
    bool hasApp0 = false;
    bool hasDht = false;
    bool hasSos = false;
    size_t sosOffset = 0;  // offset of the first SOS marker from SOI
};

// Walks the picture whose SOI begins `bytes`. Ok fills `image`; NeedMore when the bytes end
// inside the picture; Invalid when they do not begin with SOI or the marker structure is broken.
ParseStatus WalkJpegImage(std::span<const uint8_t> bytes, JpegImage& image);

}  // namespace fmt
