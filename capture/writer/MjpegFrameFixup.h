// Makes a Motion-JPEG picture self-contained before it goes into a movie: capture devices often
// leave out the JFIF APP0 segment and the Huffman tables (they use the standard ones), which
// QuickTime's Photo-JPEG readers need.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "JpegFrameScanner.h"

namespace capture {

// FF E0, length 16, "JFIF", version 1.02, dots per inch, 96 x 96, no thumbnail.
extern const std::array<uint8_t, 18> kJfifApp0Segment;
// FF C4, length 418, the four Huffman tables of ITU-T T.81 Annex K.3.
extern const std::array<uint8_t, 420> kStandardDhtSegment;

// The stored form of one picture as up to five pieces to write in order.
struct StoredJpegFrame {
    std::array<std::span<const uint8_t>, 5> pieces;
    size_t count = 0;
    uint32_t size = 0;  // the picture's length plus 0, 18, 420 or 438 inserted bytes
};

// `picture` is the SOI..EOI range described by `frame`. The APP0 segment goes right after the
// SOI; the Huffman tables go right before the first SOS (not at all for a picture without one).
StoredJpegFrame MjpegStoredFrame(std::span<const uint8_t> picture, const JpegFrame& frame);

}  // namespace capture
