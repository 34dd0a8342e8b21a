// PCM chunk lengths of a picture stream.
#include "PicturePcmPeriod.h"

#include <cmath>

namespace UMC {

PicturePcmPeriod::PicturePcmPeriod(const DeclaredStreamFormat& format, uint32_t bytesPerSampleFrame)
    : m_bytesPerFrame(bytesPerSampleFrame) {
    const double framesPerPicture = format.SamplesPerSec / format.FrameRate;
    const double whole = std::floor(framesPerPicture);
    m_wholeFrames = static_cast<uint32_t>(whole);
    m_fraction = framesPerPicture - whole;
}

PicturePcmPeriod::Chunk PicturePcmPeriod::Next() const {
    // Both terms are below 1, so at most one sample frame is added.
    const uint32_t extra = m_accumulator + m_fraction >= 1.0 ? 1 : 0;
    return {(m_wholeFrames + extra) * m_bytesPerFrame, extra};
}

void PicturePcmPeriod::Commit(const Chunk& chunk) {
    m_accumulator += m_fraction - static_cast<double>(chunk.extraFrames);
}

}  // namespace UMC
