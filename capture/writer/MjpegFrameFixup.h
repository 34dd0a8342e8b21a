// Makes a Motion-JPEG picture self-contained before it goes into a movie: capture devices often
// leave out the JFIF APP0 segment and the Huffman tables (they use the standard ones), which
// QuickTime's Photo-JPEG readers need.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "JpegCompletion.h"
#include "JpegFrameScanner.h"

namespace capture {

using fmt::kJfifApp0Segment;
inline constexpr const auto& kStandardDhtSegment = fmt::kStandardDhtSegmentPerClass;

// The movie's pictures: the tables class by class, right before the first SOS; a picture without
// a scan gets none.
inline constexpr fmt::JpegCompletionLayout kMovieJpegLayout{fmt::jpeg_annex_k::DhtOrder::PerClass,
                                                            fmt::JpegTablePlace::BeforeFirstScan};

// The stored form of one picture as pieces to write in order.
struct StoredJpegFrame {
    std::array<std::span<const uint8_t>, fmt::JpegCompletion::kMaxPieces> pieces;
    size_t count = 0;
    uint32_t size = 0;  // the picture's length plus 0, 18, 420 or 438 inserted bytes
};

// `picture` is the SOI..EOI range described by `frame`. The APP0 segment goes right after the
// SOI; the Huffman tables go right before the first SOS (not at all for a picture without one).
StoredJpegFrame MjpegStoredFrame(std::span<const uint8_t> picture, const JpegFrame& frame);

}  // namespace capture
