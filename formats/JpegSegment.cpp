// JPEG marker and segment walk (ITU-T T.81 Annex B). Marker segments are stepped over by their
// length fields, so marker-like bytes inside a segment (quantisation tables, Exif thumbnails) are
// never taken for markers; only entropy-coded data is searched for the next marker, where T.81
// guarantees that an 0xFF data byte is followed by 0x00.
#include "JpegSegment.h"

#include <algorithm>
#include <optional>

#include "ByteReader.h"

namespace fmt {
namespace {

constexpr uint8_t kTEM = 0x01;
constexpr uint8_t kRST0 = 0xD0;
constexpr uint8_t kRST7 = 0xD7;
constexpr uint8_t kStuffedZero = 0x00;

bool IsRestart(uint8_t marker) { return marker >= kRST0 && marker <= kRST7; }
bool IsStandalone(uint8_t marker) { return marker == kTEM || IsRestart(marker); }

// Offset of the marker prefix that ends the entropy-coded data starting at `from`, or nothing
// when the bytes end first.
std::optional<size_t> EndOfEntropyData(std::span<const uint8_t> bytes, size_t from) {
    size_t i = from;
    while (i < bytes.size()) {
        auto it = std::find(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end(), kJpegMarkerPrefix);
        if (it == bytes.end()) return std::nullopt;
        const size_t ff = static_cast<size_t>(it - bytes.begin());
        if (ff + 1 >= bytes.size()) return std::nullopt;
        const uint8_t next = bytes[ff + 1];
        if (next != kStuffedZero && !IsRestart(next)) return ff;  // 0xFF fill or a marker
        i = ff + 2;
    }
    return std::nullopt;
}

}  // namespace

ParseStatus WalkJpegImage(std::span<const uint8_t> bytes, JpegImage& image, const JpegSegmentVisitor& visit) {
    image = {};
    ByteReader r(bytes);
    if (!r.has(2)) return ParseStatus::NeedMore;
    if (r.u8() != kJpegMarkerPrefix || r.u8() != kJpegSOI) return ParseStatus::Invalid;
    for (;;) {
        if (!r.has(2)) return ParseStatus::NeedMore;
        if (r.u8() != kJpegMarkerPrefix) return ParseStatus::Invalid;
        uint8_t marker = r.u8();
        while (marker == kJpegMarkerPrefix) {  // fill bytes before a marker
            if (!r.has(1)) return ParseStatus::NeedMore;
            marker = r.u8();
        }
        const size_t markerPos = r.position() - 2;
        if (marker == kJpegEOI) {
            image.length = r.position();
            return ParseStatus::Ok;
        }
        if (marker == kJpegSOI || marker == kStuffedZero) return ParseStatus::Invalid;
        if (IsStandalone(marker)) {
            if (visit) visit({marker, markerPos, r.position() - markerPos});
            continue;
        }
        if (!r.has(2)) return ParseStatus::NeedMore;
        const uint16_t length = r.u16be();
        if (length < 2) return ParseStatus::Invalid;
        if (!r.skip(length - 2u)) return ParseStatus::NeedMore;
        if (visit) visit({marker, markerPos, r.position() - markerPos});
        if (marker == kJpegAPP0) image.hasApp0 = true;
        if (marker == kJpegDHT) image.hasDht = true;
        if (marker != kJpegSOS) continue;
        image.lastSosOffset = markerPos;
        if (!image.hasSos) {
            image.hasSos = true;
            image.sosOffset = markerPos;
        }
        const auto end = EndOfEntropyData(bytes, r.position());
        if (!end) return ParseStatus::NeedMore;
        r.seek(*end);
    }
}

}  // namespace fmt
