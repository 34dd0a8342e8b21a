#include "AvsSequenceHeader.h"

#include "BitReader.h"
#include "FrameRate.h"

namespace fmt {

std::optional<AvsSequence> ParseAvsSequenceHeader(std::span<const uint8_t> header) {
    BitReader r(header);
    r.bits(8 + 8 + 1);  // profile_id, level_id, progressive_sequence
    AvsSequence s{};
    s.width = static_cast<int32_t>(r.bits(14));   // horizontal_size
    s.height = static_cast<int32_t>(r.bits(14));  // vertical_size
    r.bits(2 + 3 + 4);                            // chroma_format, sample_precision, aspect_ratio
    // frame_rate_code: the codes of MPEG-2 video.
    const uint32_t code = r.bits(4);
    if (!r.ok() || s.width == 0 || s.height == 0) return std::nullopt;
    for (const FrameRate& row : kFrameRates)
        if (row.code == static_cast<int32_t>(code)) s.frameRate = row.rate;
    return s;
}

}  // namespace fmt
