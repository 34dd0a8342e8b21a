// Finds the JPEG pictures (ISO/IEC 10918-1 interchange format) in a Motion-JPEG recording
// chunk, walking each picture segment by segment by their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace capture {

struct JpegFrame {
    size_t start = 0;   // offset of the SOI marker in the chunk
    size_t length = 0;  // SOI to EOI inclusive
    bool hasApp0 = false;
    bool hasDht = false;
    bool hasSos = false;
    size_t sosOffset = 0;  // offset of the first SOS marker, relative to start
};

// Whole pictures (SOI ... EOI) in chunk order. Bytes between pictures, a picture cut off by the
// end of the chunk and a picture whose segments do not fit are left out.
std::vector<JpegFrame> FindJpegFrames(std::span<const uint8_t> chunk);

}  // namespace capture
