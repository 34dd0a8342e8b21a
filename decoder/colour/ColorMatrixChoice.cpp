/*
 * Picks the Y'CbCr -> RGB weights for one conversion: the hint selects among three matrices only
 * when a planar 4:2:0, 4:2:2, 4:4:4 or 4:1:1 picture goes to RGB32, and every other case falls to
 * BT.601.
 */
#include "ColorMatrixChoice.h"

#include "BaseCodec.h"

namespace UMC {
namespace {

struct HintedMatrix {
    int32_t hint;
    YuvMatrix matrix;
};
constexpr HintedMatrix kHintedMatrices[] = {
    {kMatrixBT709, YuvMatrix::BT709},
    {kMatrixBT709Studio, YuvMatrix::BT709Studio},
    {kMatrixBT601Full, YuvMatrix::BT601Full},
};

constexpr ColorFormat kHintedFormats[] = {YUV420, YUV422, YUV444, YUV411};

}  // namespace

YuvMatrix MatrixForConversion(ColorFormat in, ColorFormat out, int32_t hint) {
    bool hinted = false;
    // For example, YUY2 -> RGB32 or YUV420 -> RGB24 leaves hinted false, so any hint gives BT.601;
    // an unlisted hint does the same.
    for (ColorFormat f : kHintedFormats) hinted = hinted || (f == in && out == RGB32);
    for (const HintedMatrix& m : kHintedMatrices)
        if (hinted && m.hint == hint) return m.matrix;
    return YuvMatrix::BT601;
}

}  // namespace UMC
