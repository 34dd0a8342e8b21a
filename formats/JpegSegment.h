// The JPEG marker and segment walk (ITU-T T.81 Annex B) over one picture of the interchange
// format, from SOI through EOI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "ParseStatus.h"

namespace fmt {

constexpr uint8_t kJpegMarkerPrefix = 0xFF;
constexpr uint8_t kJpegSOF0 = 0xC0;  // baseline DCT frame header
constexpr uint8_t kJpegSOI = 0xD8;
constexpr uint8_t kJpegEOI = 0xD9;
constexpr uint8_t kJpegSOS = 0xDA;
constexpr uint8_t kJpegDHT = 0xC4;
constexpr uint8_t kJpegAPP0 = 0xE0;

// The two bytes of the markers that open and close a picture.
inline constexpr std::array<uint8_t, 2> kJpegSoiMarker{kJpegMarkerPrefix, kJpegSOI};
inline constexpr std::array<uint8_t, 2> kJpegEoiMarker{kJpegMarkerPrefix, kJpegEOI};

// Offset of the number of lines (then samples per line) from an SOF0 marker: marker 2, length 2,
// sample precision 1; the two fields take 4 bytes.
constexpr size_t kJpegSof0LinesOffset = 5;
constexpr size_t kJpegSof0SizeFieldsBytes = 4;

struct JpegImage {
    size_t length = 0;  // SOI to EOI inclusive
    bool hasApp0 = false;
    bool hasDht = false;
    bool hasSos = false;
    size_t sosOffset = 0;      // offset of the first SOS marker from SOI
    size_t lastSosOffset = 0;  // offset of the last SOS marker from SOI
};

// A marker segment as the walk meets it: from its 0xFF prefix through its length field's end (2
// bytes for a stand-alone marker; for SOS its header, without the entropy-coded data).
struct JpegMarkerSegment {
    uint8_t marker = 0;
    size_t offset = 0;
    size_t size = 0;
};
using JpegSegmentVisitor = std::function<void(const JpegMarkerSegment&)>;

// Walks the picture whose SOI begins `bytes`. Ok fills `image`; NeedMore when the bytes end
// inside the picture; Invalid when they do not begin with SOI or the marker structure is broken.
// `visit`, when given, sees each marker segment between SOI and EOI in order. Whatever the status,
// `image` tells what the walk met before it stopped.
ParseStatus WalkJpegImage(std::span<const uint8_t> bytes, JpegImage& image,
                          const JpegSegmentVisitor& visit = {});

}  // namespace fmt
