// Which Y'CbCr -> RGB weights a conversion uses: only planar pictures (the decoders' own output)
// going to RGB32 follow the colour-matrix hint; every other Y'CbCr -> RGB pair is BT.601.
#pragma once

#include <cstdint>

#include "ColorConversionYuvToRgb.h"
#include "ColorFormat.h"

namespace UMC {

YuvMatrix MatrixForConversion(ColorFormat in, ColorFormat out, int32_t hint);

}  // namespace UMC
