// Finds the JPEG pictures (ISO/IEC 10918-1 interchange format) in a Motion-JPEG recording
// chunk, walking each picture segment by segment by their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "JpegSegment.h"

namespace capture {

// A picture of a chunk: its segment walk and where it starts.
struct JpegFrame : fmt::JpegImage {
    size_t start = 0;  // offset of the SOI marker in the chunk
};

// Whole pictures (SOI ... EOI) in chunk order. Bytes between pictures, a picture cut off by the
// end of the chunk and a picture whose segments do not fit are left out.
std::vector<JpegFrame> FindJpegFrames(std::span<const uint8_t> chunk);

}  // namespace capture
