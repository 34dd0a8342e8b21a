// APP0 and DHT insertion for Motion-JPEG pictures.
#include "MjpegFrameFixup.h"

namespace capture {

StoredJpegFrame MjpegStoredFrame(std::span<const uint8_t> picture, const JpegFrame& frame) {
    constexpr size_t kSoiLength = fmt::kJpegSoiMarker.size();
    StoredJpegFrame out;
    auto add = [&out](std::span<const uint8_t> piece) {
        out.pieces[out.count++] = piece;
        out.size += static_cast<uint32_t>(piece.size());
    };
    size_t from = 0;
    if (!frame.hasApp0) {
        add(picture.first(kSoiLength));
        add(kJfifApp0Segment);
        from = kSoiLength;
    }
    if (!frame.hasDht && frame.hasSos && frame.sosOffset >= from && frame.sosOffset <= picture.size()) {
        add(picture.subspan(from, frame.sosOffset - from));
        add(kStandardDhtSegment);
        from = frame.sosOffset;
    }
    add(picture.subspan(from));
    return out;
}

}  // namespace capture
