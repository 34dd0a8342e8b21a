// One picture of a Motion-JPEG stream (ITU-T T.81 interchange format, SOI through EOI): the
// picture size search over the start of a stream, and the completion of a picture that a capture
// device sent without its JFIF APP0 segment or without Huffman tables (devices leave out the
// standard tables of T.81 Annex K.3, which decoders then need in the picture).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "JpegCompletion.h"

namespace UMC {

// The JFIF APP0 segment put into a picture without one, and the DHT segment with the standard
// tables put into a picture without tables.
using fmt::kJfifApp0Segment;
inline constexpr const auto& kStandardHuffmanTableSegment = fmt::kStandardDhtSegmentPerComponent;
inline constexpr size_t kHuffmanTableSegmentBytes = fmt::kStandardDhtSegmentPerComponent.size();

// The most a completion adds to a picture.
inline constexpr size_t kPictureCompletionBytes = fmt::kJpegCompletionMaxAddedBytes;

// The search covers this many bytes of the stream's start.
inline constexpr size_t kPictureSizeSearchBytes = 144000;

struct PictureSize {
    uint16_t width = 0;
    uint16_t height = 0;
};

// The size in the first baseline frame header (SOF0) that follows the first SOI, both within the
// first kPictureSizeSearchBytes of `window`; nothing when either is missing.
std::optional<PictureSize> SearchBaselinePictureSize(std::span<const uint8_t> window);

// Writes `picture` (SOI ... EOI) into `out`, with the JFIF APP0 segment after its SOI when it has
// none, and the standard Huffman tables before its last start of scan (or before its EOI without
// one) when it has none; what it has is judged by its segment walk. Returns the completed length, or 0 when
// that does not fit `out` (nothing is written then) or the picture is shorter than its two markers.
size_t CompleteMjpegPicture(std::span<const uint8_t> picture, std::span<uint8_t> out);

}  // namespace UMC
