// The base of the splitters of a video elementary stream file (SMPTE 421M, AVS): one video track
// whose samples are the stream's pictures (ElementaryStreamIndex), timed by the frame rate its
// sequence header states.
#pragma once

#include <optional>

#include "ElementaryStreamIndex.h"
#include "FileSplitter.h"

namespace UMC {

class ElementarySplitter : public FileSplitter {
    UMC_CLASS_IDENTITY(ElementarySplitter, FileSplitter)
protected:
    // Pictures a second when the sequence header states no rate.
    static constexpr double kDefaultFrameRate = 25.0;

    struct Sequence {
        int32_t width = 0;
        int32_t height = 0;
        double frameRate = 0;
    };

    virtual const ElementaryFormat& Format() const = 0;
    virtual uint32_t TrackType() const = 0;
    virtual int32_t CodingType() const = 0;
    // The sequence header's values, from its bytes after the start code; nothing when it has none.
    virtual std::optional<Sequence> ParseSequence(std::span<const uint8_t> header) const = 0;

    Status BuildLayout(ContainerLayout& layout) override;
};

}  // namespace UMC
