// Motion-JPEG picture size search and picture completion (ITU-T T.81 Annex B markers, Annex K.3
// tables).
#include "MjpegPicture.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"
#include "JpegSegment.h"

namespace UMC {

namespace {

constexpr uint8_t kJpegSOF0 = 0xC0;  // baseline DCT frame header
// Offset of the number of lines (then samples per line) from the SOF0 marker: marker 2, length 2,
// sample precision 1.
constexpr size_t kSof0LinesOffset = 5;
constexpr size_t kSof0SizeFieldsBytes = 4;
constexpr size_t kMarkerBytes = 2;

// One table of a DHT segment: class and identifier, the 16 code-length counts, the symbols.
template <size_t N>
struct HuffmanTable {
    uint8_t classAndId;
    std::array<uint8_t, 16> counts;
    std::array<uint8_t, N> symbols;
};

constexpr HuffmanTable<12> kDcLuminance = {
    0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};

constexpr HuffmanTable<12> kDcChrominance = {
    0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};

constexpr HuffmanTable<162> kAcLuminance = {
    0x10,
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5,
     0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4,
     0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1,
     0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA}};

constexpr HuffmanTable<162> kAcChrominance = {
    0x11,
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62,
     0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29,
     0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3,
     0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2,
     0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA,
     0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA}};

template <size_t N>
constexpr size_t CountSum(const HuffmanTable<N>& table) {
    size_t sum = 0;
    for (uint8_t count : table.counts) sum += count;
    return sum;
}
static_assert(CountSum(kDcLuminance) == 12 && CountSum(kDcChrominance) == 12);
static_assert(CountSum(kAcLuminance) == 162 && CountSum(kAcChrominance) == 162);

template <size_t N>
constexpr size_t Append(std::array<uint8_t, kHuffmanTableSegmentBytes>& out, size_t at,
                        const HuffmanTable<N>& table) {
    out[at++] = table.classAndId;
    for (uint8_t count : table.counts) out[at++] = count;
    for (uint8_t symbol : table.symbols) out[at++] = symbol;
    return at;
}

constexpr std::array<uint8_t, kHuffmanTableSegmentBytes> BuildHuffmanTableSegment() {
    std::array<uint8_t, kHuffmanTableSegmentBytes> out{};
    constexpr size_t kLength =
        kHuffmanTableSegmentBytes - kMarkerBytes;  // 418: the length field counts itself
    out[0] = fmt::kJpegMarkerPrefix;
    out[1] = fmt::kJpegDHT;
    out[2] = static_cast<uint8_t>(kLength >> 8);
    out[3] = static_cast<uint8_t>(kLength & 0xFF);
    size_t at = 4;
    at = Append(out, at, kDcLuminance);
    at = Append(out, at, kAcLuminance);
    at = Append(out, at, kDcChrominance);
    at = Append(out, at, kAcChrominance);
    return at == kHuffmanTableSegmentBytes ? out : std::array<uint8_t, kHuffmanTableSegmentBytes>{};
}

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

const std::array<uint8_t, kHuffmanTableSegmentBytes> kStandardHuffmanTableSegment =
    BuildHuffmanTableSegment();

std::optional<PictureSize> SearchBaselinePictureSize(std::span<const uint8_t> window) {
    const size_t limit = std::min(window.size(), kPictureSizeSearchBytes);
    auto find = [&](size_t from, uint8_t marker) -> std::optional<size_t> {
        for (size_t i = from; i < limit && i + 1 < window.size(); ++i)
            if (window[i] == fmt::kJpegMarkerPrefix && window[i + 1] == marker) return i;
        return std::nullopt;
    };
    const std::optional<size_t> soi = find(0, fmt::kJpegSOI);
    if (!soi) return std::nullopt;
    const std::optional<size_t> sof = find(*soi, kJpegSOF0);
    if (!sof || *sof + kSof0LinesOffset + kSof0SizeFieldsBytes > window.size()) return std::nullopt;
    fmt::ByteReader fields(window.subspan(*sof + kSof0LinesOffset, kSof0SizeFieldsBytes));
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

    static constexpr std::array<uint8_t, kMarkerBytes> kSoi = {fmt::kJpegMarkerPrefix, fmt::kJpegSOI};
    static constexpr std::array<uint8_t, kMarkerBytes> kEoi = {fmt::kJpegMarkerPrefix, fmt::kJpegEOI};
    PictureWriter writer(out);
    writer.Put(kSoi);
    if (!markers.app0) writer.Put(kJfifApp0Segment);
    const std::span<const uint8_t> body = picture.subspan(kMarkerBytes);  // after the SOI
    if (markers.dht) {
        writer.Put(body);  // its own EOI included
    } else {
        // The tables go before the start of scan, or before the EOI when there is none.
        const size_t split = markers.sos > 0 ? markers.sos - kMarkerBytes : body.size() - kMarkerBytes;
        writer.Put(body.first(split));
        writer.Put(kStandardHuffmanTableSegment);
        writer.Put(body.subspan(split, body.size() - kMarkerBytes - split));
        writer.Put(kEoi);
    }
    return writer.Size();
}

}  // namespace UMC
