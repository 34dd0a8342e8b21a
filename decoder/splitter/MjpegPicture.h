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

namespace UMC {

// The JFIF APP0 segment put into a picture without one: identifier "JFIF", version 1.02,
// 96 x 96 dots per inch, no thumbnail.
inline constexpr std::array<uint8_t, 18> kJfifApp0Segment = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46,
                                                             0x49, 0x46, 0x00, 0x01, 0x02, 0x01,
                                                             0x00, 0x60, 0x00, 0x60, 0x00, 0x00};

// The DHT segment with the four tables of T.81 Annex K.3: DC 0 (Table K.3), AC 0 (K.5),
// DC 1 (K.4), AC 1 (K.6).
inline constexpr size_t kHuffmanTableSegmentBytes = 420;
extern const std::array<uint8_t, kHuffmanTableSegmentBytes> kStandardHuffmanTableSegment;

// The most a completion adds to a picture.
inline constexpr size_t kPictureCompletionBytes = kJfifApp0Segment.size() + kHuffmanTableSegmentBytes;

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
// none, and the standard Huffman tables before its start of scan (or before its EOI without one)
// when it has none. Returns the completed length, or 0 when that does not fit `out` (nothing is
// written then) or the picture is shorter than its two markers.
size_t CompleteMjpegPicture(std::span<const uint8_t> picture, std::span<uint8_t> out);

}  // namespace UMC
