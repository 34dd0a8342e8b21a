// Motion-JPEG picture size search and picture completion (ITU-T T.81 Annex B markers, Annex K.3
// tables).
#include "MjpegPicture.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"
#include "JpegSegment.h"

namespace UMC {

namespace {

constexpr size_t kMarkerBytes = fmt::kJpegSoiMarker.size();

// What the completion needs to know of a picture.
struct PictureMarkers {
    bool app0 = false;
    bool dht = false;
    size_t sos = 0;  // 0: no start of scan (offset 0 is the SOI)
};

// Marker pairs 0xFF xx over the picture. The scan ends as soon as APP0, DHT and a start of scan
// were all seen; otherwise it runs to the end, so without tables `sos` is the last SOS.
PictureMarkers ScanMarkers(std::span<const uint8_t> picture) {
    PictureMarkers found;
    for (size_t i = 0; i + 1 < picture.size(); ++i) {
        if (picture[i] != fmt::kJpegMarkerPrefix) continue;
        const uint8_t marker = picture[i + 1];
        if (marker == fmt::kJpegAPP0)
            found.app0 = true;
        else if (marker == fmt::kJpegDHT)
            found.dht = true;
        else if (marker == fmt::kJpegSOS)
            found.sos = i;
        if (found.app0 && found.dht && found.sos > 0) break;
    }
    return found;
}

// Appends bytes to an output whose room was checked before.
class PictureWriter {
public:
    explicit PictureWriter(std::span<uint8_t> out) : m_out(out) {}
    void Put(std::span<const uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), m_out.begin() + static_cast<ptrdiff_t>(m_size));
        m_size += bytes.size();
    }
    size_t Size() const { return m_size; }

private:
    std::span<uint8_t> m_out;
    size_t m_size = 0;
};

}  // namespace

std::optional<PictureSize> SearchBaselinePictureSize(std::span<const uint8_t> window) {
    const size_t limit = std::min(window.size(), kPictureSizeSearchBytes);
    auto find = [&](size_t from, uint8_t marker) -> std::optional<size_t> {
        for (size_t i = from; i < limit && i + 1 < window.size(); ++i)
            if (window[i] == fmt::kJpegMarkerPrefix && window[i + 1] == marker) return i;
        return std::nullopt;
    };
    const std::optional<size_t> soi = find(0, fmt::kJpegSOI);
    if (!soi) return std::nullopt;
    const std::optional<size_t> sof = find(*soi, fmt::kJpegSOF0);
    if (!sof || *sof + fmt::kJpegSof0LinesOffset + fmt::kJpegSof0SizeFieldsBytes > window.size())
        return std::nullopt;
    fmt::ByteReader fields(window.subspan(*sof + fmt::kJpegSof0LinesOffset, fmt::kJpegSof0SizeFieldsBytes));
    PictureSize size;
    size.height = fields.u16be();
    size.width = fields.u16be();
    return size;
}

size_t CompleteMjpegPicture(std::span<const uint8_t> picture, std::span<uint8_t> out) {
    const size_t length = picture.size();
    if (length < 2 * kMarkerBytes) return 0;
    const PictureMarkers markers = ScanMarkers(picture);
    const size_t completed =
        length + (markers.app0 ? 0 : kJfifApp0Segment.size()) + (markers.dht ? 0 : kHuffmanTableSegmentBytes);
    if (completed > out.size()) return 0;

    PictureWriter writer(out);
    writer.Put(fmt::kJpegSoiMarker);
    if (!markers.app0) writer.Put(kJfifApp0Segment);
    const std::span<const uint8_t> body = picture.subspan(kMarkerBytes);  // after the SOI
    if (markers.dht) {
        writer.Put(body);  // its own EOI included
    } else {
        // The tables go before the start of scan, or before the EOI when there is none. A damaged
        // picture's scan marker overlapping its first two bytes is no start of scan.
        const bool scanInBody = markers.sos >= kMarkerBytes;
        const size_t split = scanInBody ? markers.sos - kMarkerBytes : body.size() - kMarkerBytes;
        writer.Put(body.first(split));
        writer.Put(kStandardHuffmanTableSegment);
        writer.Put(body.subspan(split, body.size() - kMarkerBytes - split));
        writer.Put(fmt::kJpegEoiMarker);
    }
    return writer.Size();
}

}  // namespace UMC
