// The splitter of an AVS video (GB/T 20090.2) elementary stream file: one picture a sample, an I
// picture a key entry.
#pragma once

#include "ElementarySplitter.h"

namespace UMC {

class AVSSplitter : public ElementarySplitter {
    UMC_CLASS_IDENTITY(AVSSplitter, ElementarySplitter)
protected:
    SystemStreamType SystemType() const override { return AVS_STREAM; }
    const ElementaryFormat& Format() const override;
    uint32_t TrackType() const override { return TRACK_AVS; }
    int32_t CodingType() const override { return AVS_VIDEO; }
    std::optional<Sequence> ParseSequence(std::span<const uint8_t> header) const override;
};

}  // namespace UMC
