// The splitter of an SMPTE 421M (VC-1 advanced profile) elementary stream file (Annex E start
// codes): one picture a sample, a sample after an entry point a key entry.
#pragma once

#include "ElementarySplitter.h"

namespace UMC {

class Smpte421MSplitter : public ElementarySplitter {
    UMC_CLASS_IDENTITY(Smpte421MSplitter, ElementarySplitter)
protected:
    SystemStreamType SystemType() const override { return SMPTE421M_STREAM; }
    const ElementaryFormat& Format() const override;
    uint32_t TrackType() const override { return TRACK_VC1; }
    int32_t CodingType() const override { return VC1_VIDEO; }
    std::optional<Sequence> ParseSequence(std::span<const uint8_t> header) const override;
};

}  // namespace UMC
