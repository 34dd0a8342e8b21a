// The PCM that belongs to one picture period of a pushed picture stream. Samples per picture
// D = samples per second / pictures per second: every picture takes the whole part of D, and the
// fraction accumulates until it makes up one more sample frame, so the chunks stay whole sample
// frames and add up to the declared rate. The accumulator moves on only for a chunk that was
// actually read, so the chunk lengths do not depend on how often a read found too little PCM.
#pragma once

#include <cstdint>

#include "DeclaredStreamFormat.h"

namespace UMC {

class PicturePcmPeriod {
public:
    struct Chunk {
        uint32_t bytes = 0;
        uint32_t extraFrames = 0;  // 1 when the accumulated fraction adds a sample frame
    };

    PicturePcmPeriod() = default;
    PicturePcmPeriod(const DeclaredStreamFormat& format, uint32_t bytesPerSampleFrame);

    // The chunk of the next picture.
    Chunk Next() const;
    // The chunk Next gave was read: the accumulator moves on.
    void Commit(const Chunk& chunk);
    // The longest chunk: what a work buffer for one chunk must hold.
    uint32_t MaxBytes() const { return (m_wholeFrames + 1) * m_bytesPerFrame; }

private:
    uint32_t m_bytesPerFrame = 0;
    uint32_t m_wholeFrames = 0;
    double m_fraction = 0.0;
    double m_accumulator = 0.0;
};

}  // namespace UMC
