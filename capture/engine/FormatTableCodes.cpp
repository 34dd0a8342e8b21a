// The stream-format tables carry the shared codes of the capture interface as plain numbers, so
// the format layer needs no header of the interface; here each number is held to its code.
#include <iterator>

#include "FrameRate.h"
#include "SharedTypes.h"
#include "StreamKind.h"

namespace capture {
namespace {

struct KindCodes {
    int32_t type;
    int32_t mask;
    int32_t decoder;
};
constexpr KindCodes kKindCodes[] = {
    {STREAM_DV, STREAMMASK_DV, DECODER_STREAM_DV},
    {STREAM_MPEG2TS, STREAMMASK_MPEG2TS, DECODER_STREAM_MPEG2TS},
    {STREAM_YUV422, STREAMMASK_YUV422, DECODER_STREAM_YUV422},
    {STREAM_MJPEG, STREAMMASK_MJPEG, DECODER_STREAM_MJPEG},
};

constexpr bool KindsMatch() {
    if (std::size(kKindCodes) != std::size(fmt::kStreamKinds)) return false;
    for (size_t i = 0; i < std::size(kKindCodes); ++i) {
        const fmt::StreamKind& kind = fmt::kStreamKinds[i];
        if (kind.type != kKindCodes[i].type || kind.maskBit != kKindCodes[i].mask ||
            kind.decoderStreamType != kKindCodes[i].decoder)
            return false;
    }
    return true;
}
static_assert(KindsMatch(), "the table of stream kinds must carry the interface's codes");

constexpr int32_t kFrameRateCodes[] = {FRAMERATE_23_976, FRAMERATE_24, FRAMERATE_25,    FRAMERATE_29_97,
                                       FRAMERATE_30,     FRAMERATE_50, FRAMERATE_59_94, FRAMERATE_60};

constexpr bool FrameRatesMatch() {
    if (std::size(kFrameRateCodes) != std::size(fmt::kFrameRates)) return false;
    for (size_t i = 0; i < std::size(kFrameRateCodes); ++i)
        if (fmt::kFrameRates[i].code != kFrameRateCodes[i]) return false;
    return true;
}
static_assert(FrameRatesMatch(), "the table of frame rates must carry the interface's codes");

}  // namespace
}  // namespace capture
