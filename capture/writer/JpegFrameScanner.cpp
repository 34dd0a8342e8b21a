// JPEG marker and segment walk (ITU-T T.81 Annex B). Marker segments are stepped over by their
// length fields, so marker-like bytes inside a segment (quantisation tables, Exif thumbnails) are
// never taken for markers; only entropy-coded data is searched for the next marker, where T.81
// guarantees that an 0xFF data byte is followed by 0x00.
#include "JpegFrameScanner.h"

#include <algorithm>
#include <optional>

#include "ByteReader.h"

namespace capture {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kDHT = 0xC4;
constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kTEM = 0x01;
constexpr uint8_t kRST0 = 0xD0;
constexpr uint8_t kRST7 = 0xD7;

bool IsStandalone(uint8_t marker) { return marker == kTEM || (marker >= kRST0 && marker <= kRST7); }

// Offset of the marker prefix that ends the entropy-coded data starting at `from`, or nothing
// when the chunk ends first.
std::optional<size_t> EndOfEntropyData(std::span<const uint8_t> bytes, size_t from) {
    size_t i = from;
    while (i < bytes.size()) {
        auto it = std::find(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end(), kMarkerPrefix);
        if (it == bytes.end()) return std::nullopt;
        const size_t ff = static_cast<size_t>(it - bytes.begin());
        if (ff + 1 >= bytes.size()) return std::nullopt;
        const uint8_t next = bytes[ff + 1];
        if (next != 0x00 && !(next >= kRST0 && next <= kRST7)) return ff;  // 0xFF fill or a marker
        i = ff + 2;
    }
    return std::nullopt;
}

// Walks one picture whose SOI is at `start`. Returns its end (one past the EOI) or nothing when
// the picture is cut off or its structure is broken.
std::optional<size_t> WalkFrame(std::span<const uint8_t> bytes, size_t start, JpegFrame& frame) {
    fmt::ByteReader r(bytes);
    r.seek(start + 2);
    while (r.ok()) {
        if (r.u8() != kMarkerPrefix) return std::nullopt;
        uint8_t marker = r.u8();
        while (r.ok() && marker == kMarkerPrefix) marker = r.u8();  // fill bytes
        if (r.failed()) return std::nullopt;
        const size_t markerPos = r.position() - 2;
        if (marker == kEOI) return r.position();
        if (marker == kSOI || marker == 0x00) return std::nullopt;
        if (IsStandalone(marker)) continue;
        const uint16_t length = r.u16be();
        if (r.failed() || length < 2 || !r.skip(length - 2u)) return std::nullopt;
        if (marker == kAPP0) frame.hasApp0 = true;
        if (marker == kDHT) frame.hasDht = true;
        if (marker == kSOS) {
            if (!frame.hasSos) {
                frame.hasSos = true;
                frame.sosOffset = markerPos - start;
            }
            const auto end = EndOfEntropyData(bytes, r.position());
            if (!end) return std::nullopt;
            r.seek(*end);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<JpegFrame> FindJpegFrames(std::span<const uint8_t> chunk) {
    std::vector<JpegFrame> frames;
    constexpr uint8_t soi[] = {kMarkerPrefix, kSOI};
    size_t pos = 0;
    while (pos + 1 < chunk.size()) {
        auto it = std::search(chunk.begin() + static_cast<ptrdiff_t>(pos), chunk.end(), std::begin(soi),
                              std::end(soi));
        if (it == chunk.end()) break;
        const size_t start = static_cast<size_t>(it - chunk.begin());
        JpegFrame frame;
        frame.start = start;
        if (const auto end = WalkFrame(chunk, start, frame)) {
            frame.length = *end - start;
            frames.push_back(frame);
            pos = *end;
        } else {
            pos = start + 2;  // broken picture: look for the next SOI
        }
    }
    return frames;
}

}  // namespace capture
