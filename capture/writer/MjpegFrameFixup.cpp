// APP0 and DHT insertion for Motion-JPEG pictures.
#include "MjpegFrameFixup.h"

#include <algorithm>

namespace capture {

StoredJpegFrame MjpegStoredFrame(std::span<const uint8_t> picture, const JpegFrame& frame) {
    const fmt::JpegCompletion completion = fmt::CompleteJpegPicture(picture, frame, kMovieJpegLayout);
    StoredJpegFrame out;
    std::copy_n(completion.pieces.begin(), completion.count, out.pieces.begin());
    out.count = completion.count;
    out.size = static_cast<uint32_t>(completion.size);  // a picture of a 32-bit movie chunk
    return out;
}

}  // namespace capture
