// Completing a Motion-JPEG picture into a self-contained one: capture devices often leave out the
// JFIF APP0 segment and the Huffman tables (they code with the standard ones of ITU-T T.81 Annex
// K.3), which movie readers and decoders need in the picture. What a picture has is judged by its
// segment walk, so marker-like bytes inside a segment (an Exif thumbnail) never count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "JpegSegment.h"
#include "JpegStandardSegments.h"

namespace fmt {

// Where the standard tables go in a picture without a DHT segment.
enum class JpegTablePlace : uint8_t {
    BeforeFirstScan,      // before the first SOS; a picture without a scan gets none
    BeforeLastScanOrEnd,  // before the last SOS, or before the EOI when there is no scan
};

// The form each writer of completed pictures has always given them.
struct JpegCompletionLayout {
    jpeg_annex_k::DhtOrder tableOrder;
    JpegTablePlace tablePlace;
};

// A completed picture as pieces to write in order: ranges of the picture and the inserted segments.
struct JpegCompletion {
    static constexpr size_t kMaxPieces = 6;
    std::array<std::span<const uint8_t>, kMaxPieces> pieces;
    size_t count = 0;
    size_t size = 0;
};

// The most a completion adds to a picture.
inline constexpr size_t kJpegCompletionMaxAddedBytes =
    kJfifApp0Segment.size() + jpeg_annex_k::kDhtSegmentBytes;

// `picture` runs from its SOI to its EOI and `image` is what WalkJpegImage told of it (also when
// the walk stopped early: a damaged picture is completed by what the walk met before the damage).
// Without APP0, the JFIF APP0 segment goes right after the SOI; without DHT, the standard tables go
// where `layout` places them. A completed picture begins with an SOI, and one whose tables went in
// before its end or its last scan ends with an EOI, also when the damaged picture's own bytes
// there were none. A picture shorter than its two markers gives no pieces.
JpegCompletion CompleteJpegPicture(std::span<const uint8_t> picture, const JpegImage& image,
                                   const JpegCompletionLayout& layout);

}  // namespace fmt
