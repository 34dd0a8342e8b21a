// Motion-JPEG picture completion over the segment walk.
#include "JpegCompletion.h"

#include <algorithm>

namespace fmt {
namespace {

// The length of a two-byte marker.
constexpr size_t kMarkerBytes = kJpegSoiMarker.size();

// Appends pieces, joining one that goes on where the last one ends.
class PieceList {
public:
    explicit PieceList(JpegCompletion& out) : m_out(out) {}
    // Empty pieces are ignored. The total size counts every piece. A piece that starts where the
    // last one ends extends it, so a picture's own EOI joins the range before it.
    void Add(std::span<const uint8_t> piece) {
        if (piece.empty()) return;
        m_out.size += piece.size();
        if (m_out.count > 0) {
            std::span<const uint8_t>& last = m_out.pieces[m_out.count - 1];
            if (last.data() + last.size() == piece.data()) {
                last = std::span<const uint8_t>(last.data(), last.size() + piece.size());
                return;
            }
        }
        m_out.pieces[m_out.count++] = piece;
    }

private:
    JpegCompletion& m_out;
};

// True only for exactly the marker's two bytes.
bool IsMarker(std::span<const uint8_t> bytes, const std::array<uint8_t, 2>& marker) {
    return std::equal(bytes.begin(), bytes.end(), marker.begin(), marker.end());
}

}  // namespace

JpegCompletion CompleteJpegPicture(std::span<const uint8_t> picture, const JpegImage& image,
                                   const JpegCompletionLayout& layout) {
    JpegCompletion completion;
    if (picture.size() < 2 * kMarkerBytes) return completion;
    PieceList out(completion);
    const std::span<const uint8_t> head = picture.first(kMarkerBytes);
    const std::span<const uint8_t> tail = picture.last(kMarkerBytes);
    // The picture's own markers are kept when present, so their ranges can join their neighbours;
    // otherwise the standard markers are written.
    const std::span<const uint8_t> soi = IsMarker(head, kJpegSoiMarker) ? head : std::span(kJpegSoiMarker);
    const std::span<const uint8_t> eoi = IsMarker(tail, kJpegEoiMarker) ? tail : std::span(kJpegEoiMarker);
    const std::span<const uint8_t> tables = layout.tableOrder == jpeg_annex_k::DhtOrder::PerClass
                                                ? std::span(kStandardDhtSegmentPerClass)
                                                : std::span(kStandardDhtSegmentPerComponent);
    size_t from = 0;
    // The standard SOI and APP0 go first, and the picture is then read from byte 2, past its first
    // two bytes.
    if (!image.hasApp0) {
        out.Add(soi);
        out.Add(kJfifApp0Segment);
        from = kMarkerBytes;
    }
    const bool beforeFirst = layout.tablePlace == JpegTablePlace::BeforeFirstScan;
    // A picture that has tables, or one that has no scan when tables go before the first scan, is
    // copied on unchanged from `from`.
    if (image.hasDht || (!image.hasSos && beforeFirst)) {
        out.Add(picture.subspan(from));
        return completion;
    }
    // The last two bytes are left out, because `eoi` replaces them.
    const size_t end = picture.size() - kMarkerBytes;
    // A scan's marker lies after the SOI and its header before the picture's end.
    const size_t scan =
        image.hasSos ? std::clamp(beforeFirst ? image.sosOffset : image.lastSosOffset, from, end) : end;
    out.Add(picture.subspan(from, scan - from));
    out.Add(tables);
    out.Add(picture.subspan(scan, end - scan));
    out.Add(eoi);
    return completion;
}

}  // namespace fmt
