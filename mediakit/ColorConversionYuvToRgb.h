// Y'CbCr -> RGB with the decoder library's own matrices: BT.709 with luma taken as it is, and BT.709
// and BT.601 studio range (luma 16..235 stretched to 0..255, chroma 16..240 to the full swing).
// Per pixel, with Cb' = Cb - 128, Cr' = Cr - 128:
//   BT.709: R = Y + 1.540 Cr', G = Y - 0.459 Cr' - 0.183 Cb', B = Y + 1.816 Cb'
//   BT.709 studio: R = 1.164 (Y - 16) + 1.793 Cr', G = 1.164 (Y - 16) - 0.533 Cr' - 0.213 Cb',
//           B = 1.164 (Y - 16) + 2.112 Cb'
//   BT.601: R = 1.164 (Y - 16) + 1.596 Cr', G = 1.164 (Y - 16) - 0.813 Cr' - 0.392 Cb',
//           B = 1.164 (Y - 16) + 2.017 Cb'
//   BT.601 full range (JPEG): R = Y + 1.402 Cr', G = Y - 0.714136 Cr' - 0.344136 Cb', B = Y + 1.772 Cb'
// rounded and clamped to 0..255. The arithmetic is fixed point with 5 fractional bits, so a result
// is the rounded exact value or one off it near a half; the SIMD and scalar paths agree bit for bit.
// libswscale's fast kernels are up to three code values off these formulas, so they are not used
// here.
#pragma once

#include <cstdint>

#include "ColorConversionPrimitives.h"

namespace UMC {

enum class YuvMatrix { BT601, BT709, BT709Studio, BT601Full };

// One row: luma and half-width chroma (chroma sample i serves pixels 2i and 2i+1), or full-width
// chroma (one sample per pixel) -> B, G, R, 0.
void YuvRowToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgrx, int32_t width,
                   YuvMatrix matrix, bool fullChroma = false);

// in: YUV420 (chroma of row r is chroma row r/2), YUV422 (chroma row r), YUV444 (full-width chroma
// row r), YUV411 (quarter-width chroma row r, interpolated by InterpolateQuarterChromaRow), YUY2 or UYVY;
// out: RGB32 (X = 0), RGB24, RGB565, RGB555 or RGB444 (16-bit fields little-endian, red on top, each the top
// bits of its 8-bit value). False, touching nothing, for any other pair.
bool YuvToRgb(const ColorPicture& in, const ColorPicture& out, YuvMatrix matrix);

}  // namespace UMC
