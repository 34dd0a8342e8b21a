// A frame buffer's picture while it is still in the decoder's planes. The video decode thread hands
// the decoded picture over instead of converting it into the buffer's RGB32 pixels; the pixels are
// made only when something needs the whole picture (a screenshot, a draw at the video's own size),
// and a preview at another size is drawn from the planes directly, scaled and converted in one pass.
//
// The picture keeps the decoder's frame alive until the buffer is written again. Set and Clear run
// on the video decode thread while the buffer is lent to it; Resolve and Scale on the drawing thread
// while the ring keeps the producer off the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ColorSpaceConversion.h"
#include "MediaData.h"
#include "ScaledRgbConversion.h"

namespace UMC {

class DeferredPicture {
public:
    // Whether a picture can wait in its planes for an RGB32 buffer of this size: a kind the scaled
    // conversion takes, of the buffer's size, in memory its decoder keeps alive for the picture.
    static bool CanWait(const VideoData& decoded, int32_t width, int32_t height);

    // The buffer is written anew: no picture waits any more.
    void Clear();
    // The picture and its colour-matrix hint wait for the buffer's pixels; false (and nothing kept)
    // when CanWait says no.
    bool Set(const VideoData& decoded, int32_t hint, int32_t width, int32_t height);
    bool IsWaiting() const { return m_bWaiting; }

    // Converts a waiting picture into the buffer's RGB32 pixels, exactly as the colour conversion
    // would have when it was decoded; afterwards nothing waits. True when nothing waited.
    bool Resolve(ColorSpaceConversion& conversion, uint8_t* bits, size_t pitch);
    // Draws the waiting picture scaled to width x height RGB32 pixels at `bgrx`.
    bool Scale(ScaledRgbConversion& scaler, uint8_t* bgrx, size_t pitch, int32_t width, int32_t height) const;

private:
    VideoData m_decoded;
    int32_t m_iHint = 0;
    bool m_bWaiting = false;
};

}  // namespace UMC
