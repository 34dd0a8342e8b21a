// Finding the pictures of a Motion-JPEG chunk: each SOI is walked segment by segment; a picture
// that is cut off or broken is passed over and the search goes on after its SOI.
#include "JpegFrameScanner.h"

#include <algorithm>

namespace capture {

std::vector<JpegFrame> FindJpegFrames(std::span<const uint8_t> chunk) {
    std::vector<JpegFrame> frames;
    constexpr uint8_t soi[] = {fmt::kJpegMarkerPrefix, fmt::kJpegSOI};
    size_t pos = 0;
    while (pos + 1 < chunk.size()) {
        auto it = std::search(chunk.begin() + static_cast<ptrdiff_t>(pos), chunk.end(), std::begin(soi),
                              std::end(soi));
        if (it == chunk.end()) break;
        const size_t start = static_cast<size_t>(it - chunk.begin());
        JpegFrame frame;
        if (fmt::WalkJpegImage(chunk.subspan(start), frame) == fmt::ParseStatus::Ok) {
            frame.start = start;
            frames.push_back(frame);
            pos = start + frame.length;
        } else {
            pos = start + 2;  // broken picture: look for the next SOI
        }
    }
    return frames;
}

}  // namespace capture
