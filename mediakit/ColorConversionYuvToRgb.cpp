/*
 * Converts planar 4:2:0, 4:2:2, 4:4:4 and 4:1:1 or packed YUY2 and UYVY pictures to 32-, 24- or
 * 16-bit RGB with fixed-point weights for one of four matrices. convertRows makes each row as B,
 * G, R, X: an AVX2 kernel when the processor has one, then the SSE2 kernel when compiled in, then
 * a scalar loop for the remaining pixels. For planar input to RGB32, YuvToRgb feeds it straight
 * from the planes; otherwise it works row by row through scratch rows.
 */
#include "ColorConversionYuvToRgb.h"

#include "ColorConversionYuvToRgbKernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UMC {
namespace {

using yuvkernel::kFractionBits;
using yuvkernel::kRounding;
using yuvkernel::RowGroup;
using yuvkernel::Weights;

constexpr Weights kBT709{0, 16384, 12616, 1499, 3760, 14877};
constexpr Weights kBT601{16, 19071, 13074, 3211, 6660, 16523};  // 1.164, 1.596, 0.392, 0.813, 2.017
// 255/219, then 1.5748, 0.1873, 0.4681 and 1.8556 times 255/224.
constexpr Weights kBT709Studio{16, 19077, 14686, 1747, 4366, 17305};
// Luma as it is, then 1.402, 0.344136, 0.714136 and 1.772 (JFIF).
constexpr Weights kBT601Full{0, 16384, 11485, 2819, 5850, 14516};

// Any matrix not named here, BT601 included, gets the BT.601 studio-range weights.
const Weights& weightsOf(YuvMatrix m) {
    switch (m) {
        case YuvMatrix::BT709:
            return kBT709;
        case YuvMatrix::BT709Studio:
            return kBT709Studio;
        case YuvMatrix::BT601Full:
            return kBT601Full;
        default:
            return kBT601;
    }
}

// Keeps the high 16 bits of the product, which is what Sse2::mulHigh computes per lane for values
// in int16 range.
int32_t mulHigh(int32_t a, int32_t b) { return (a * b) >> 16; }
uint8_t toByte(int32_t fixed) { return static_cast<uint8_t>(std::clamp(fixed >> kFractionBits, 0, 255)); }

void rowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, bool fullChroma, uint8_t* out,
               int32_t from, int32_t to, const Weights& w) {
    const int32_t chromaShift = fullChroma ? 0 : 1;
    for (int32_t x = from; x < to; ++x) {
        // Chroma is centred on 128 and scaled by 256. Without full chroma, pixels 2k and 2k+1
        // share sample k.
        const int32_t cb = (u[x >> chromaShift] - 128) << 8;
        const int32_t cr = (v[x >> chromaShift] - 128) << 8;
        // Luma minus its offset, times 128, times yScale over 65536, plus the rounding term. The
        // sum keeps kFractionBits of fraction, which toByte shifts off before clamping to 0..255.
        const int32_t luma = mulHigh((y[x] - w.yOffset) << 7, w.yScale) + kRounding;
        uint8_t* px = out + 4 * static_cast<size_t>(x);
        px[0] = toByte(luma + mulHigh(cb, w.cbToB));
        px[1] = toByte(luma + mulHigh(cb, -w.cbToG) + mulHigh(cr, -w.crToG));
        px[2] = toByte(luma + mulHigh(cr, w.crToR));
        px[3] = 0;
    }
}

#if defined(__SSE2__)
struct Sse2 {
    using Vec = __m128i;
    static constexpr int32_t kPixels = 16;
    static Vec set1(int16_t v) { return _mm_set1_epi16(v); }
    static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec mulHigh(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
    static Vec bitXor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec unpackLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    static Vec unpackHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    static Vec unpackLo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static Vec unpackHi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static Vec packUnsigned(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    static Vec shiftRightLogical1(Vec a) { return _mm_srli_epi16(a, 1); }
    static Vec shiftRightFraction(Vec a) { return _mm_srai_epi16(a, kFractionBits); }
    static Vec loadLuma(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vec loadChroma(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void storePixels(uint8_t* out, Vec q0, Vec q1, Vec q2, Vec q3) {
        __m128i* dst = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(dst + 0, q0);
        _mm_storeu_si128(dst + 1, q1);
        _mm_storeu_si128(dst + 2, q2);
        _mm_storeu_si128(dst + 3, q3);
    }
};
#endif

// The widest kernel the processor runs, then pixel by pixel for the rest of each row.
void convertRows(const RowGroup& g, int32_t width, YuvMatrix matrix) {
    // A static local, so the processor is checked only once, at the first conversion.
    static const bool avx2 = yuvkernel::HaveAvx2();
    const Weights& w = weightsOf(matrix);
    int32_t done = 0;
    if (avx2) done = yuvkernel::ConvertRowsAvx2(g, width, w);
#if defined(__SSE2__)
    // The SSE2 kernel resumes where AVX2 stopped. Luma pointers move by the pixels done, output
    // pointers by 4 bytes per pixel done.
    RowGroup rest = g;
    for (int32_t k = 0; k < g.rows; ++k) {
        rest.y[k] += done;
        rest.out[k] += 4 * static_cast<size_t>(done);
    }
    // Without full chroma, pixel pairs share a sample, so 32 pixels done moves chroma by 16.
    const int32_t chromaDone = g.fullChroma ? done : done / 2;
    rest.u += chromaDone;
    rest.v += chromaDone;
    done += yuvkernel::ConvertRows<Sse2>(rest, width - done, w);
#endif
    // The scalar loop runs from the first pixel no kernel handled up to the width, so each pixel
    // is written whatever the kernels covered.
    for (int32_t k = 0; k < g.rows; ++k) rowScalar(g.y[k], g.u, g.v, g.fullChroma, g.out[k], done, width, w);
}

// B, G, R, X rows -> the destination's packing.
using RgbPacker = void (*)(const uint8_t* bgrx, uint8_t* out, int32_t width);

void store16(uint8_t* out, uint32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(out, &v, sizeof v);
}

// Keeps the top bits of each channel, red highest: in 565, B = 0xFF, G = 0x80, R = 0 gives ((0x80
// >> 2) << 5) | (0xFF >> 3) = 0x041F.
template <int RedBits, int GreenBits, int BlueBits>
void packRgb16(const uint8_t* bgrx, uint8_t* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, bgrx += 4, out += 2)
        store16(out, (uint32_t(bgrx[2] >> (8 - RedBits)) << (GreenBits + BlueBits)) |
                         (uint32_t(bgrx[1] >> (8 - GreenBits)) << BlueBits) |
                         uint32_t(bgrx[0] >> (8 - BlueBits)));
}

void packRgb24(const uint8_t* bgrx, uint8_t* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, bgrx += 4, out += 3) std::memcpy(out, bgrx, 3);
}

struct RgbPacking {
    ColorFormat format;
    RgbPacker pack;  // null: the row is written as it is
};

constexpr RgbPacking kPackings[] = {
    {RGB32, nullptr},
    {RGB24, packRgb24},
    {RGB565, packRgb16<5, 6, 5>},
    {RGB555, packRgb16<5, 5, 5>},
    {RGB444, packRgb16<4, 4, 4>},
};

const RgbPacking* findPacking(ColorFormat f) {
    for (const RgbPacking& p : kPackings)
        if (p.format == f) return &p;
    return nullptr;
}

// How a planar layout's chroma planes sample the picture.
struct PlanarLayout {
    ColorFormat format;
    int32_t chromaRowShift;  // chroma row of luma row r: r >> shift
    bool fullChroma;         // one chroma sample per pixel, else one per two
    bool quarterChroma;      // one chroma sample per four pixels, widened to one per two first
};
// 4:2:0 halves the chroma rows (shift 1). 4:1:1 is widened to one sample per two pixels first, so
// the kernels then read it like 4:2:2.
constexpr PlanarLayout kPlanar[] = {
    {YUV420, 1, false, false},
    {YUV422, 0, false, false},
    {YUV444, 0, true, false},
    {YUV411, 0, false, true},
};

const PlanarLayout* findPlanar(ColorFormat f) {
    for (const PlanarLayout& p : kPlanar)
        if (p.format == f) return &p;
    return nullptr;
}

// Byte offsets of Y0, U, Y1, V in a pixel pair of a packed 4:2:2 format.
struct Packed422Layout {
    ColorFormat format;
    size_t y0, u, y1, v;
};
// YUY2 orders a pair as Y0 U Y1 V, UYVY as U Y0 V Y1.
constexpr Packed422Layout kPacked422[] = {
    {YUY2, 0, 1, 2, 3},
    {UYVY, 1, 0, 3, 2},
};

const Packed422Layout* findPacked422(ColorFormat f) {
    for (const Packed422Layout& p : kPacked422)
        if (p.format == f) return &p;
    return nullptr;
}

// The chroma rows of luma row r: the planes' own rows, or a 4:1:1 row pair interpolated into `wide`
// to one sample per pixel pair.
struct ChromaRows {
    const uint8_t* u;
    const uint8_t* v;
};
ChromaRows chromaRowsOf(const ColorPicture& in, const PlanarLayout& l, int32_t r,
                        std::vector<uint8_t>& wide) {
    // For 4:2:0, luma rows 2 and 3 both read chroma row 1.
    const int32_t c = r >> l.chromaRowShift;
    const uint8_t* u = in.plane[1] + c * in.pitch[1];
    const uint8_t* v = in.plane[2] + c * in.pitch[2];
    if (!l.quarterChroma) return {u, v};
    // wide holds U's widened row in its first half and V's in its second, each (width + 1) / 2
    // samples. Each call overwrites both.
    const size_t half = wide.size() / 2;
    const int32_t samples = static_cast<int32_t>(half);
    InterpolateQuarterChromaRow(u, wide.data(), samples);
    InterpolateQuarterChromaRow(v, wide.data() + half, samples);
    return {wide.data(), wide.data() + half};
}

void unpack422Row(const uint8_t* src, const Packed422Layout& l, int32_t width, uint8_t* y, uint8_t* u,
                  uint8_t* v) {
    // An odd width ends in a pair whose second luma sample is not stored, though its chroma is.
    for (int32_t i = 0; i < (width + 1) / 2; ++i, src += 4) {
        y[2 * i] = src[l.y0];
        if (2 * i + 1 < width) y[2 * i + 1] = src[l.y1];
        u[i] = src[l.u];
        v[i] = src[l.v];
    }
}

}  // namespace

void YuvRowToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgrx, int32_t width,
                   YuvMatrix matrix, bool fullChroma) {
    // A group of a single row; the second row slots stay null.
    RowGroup g{{y, nullptr}, {bgrx, nullptr}, 1, u, v};
    g.fullChroma = fullChroma;
    convertRows(g, width, matrix);
}

bool YuvToRgb(const ColorPicture& in, const ColorPicture& out, YuvMatrix matrix) {
    const RgbPacking* packing = findPacking(out.format);
    const Packed422Layout* packed = findPacked422(in.format);
    const PlanarLayout* planar = findPlanar(in.format);
    if (!packing || (!packed && !planar)) return false;
    const int32_t width = in.width;
    const size_t chromaWidth = static_cast<size_t>(width + 1) / 2;
    // Scratch is sized only for the paths that use it: a BGRX row when the output needs repacking,
    // a Y, U, V row for packed input, and a widened chroma pair for 4:1:1.
    std::vector<uint8_t> bgrx(packing->pack ? 4 * static_cast<size_t>(width) : 0);
    std::vector<uint8_t> yuv(packed ? static_cast<size_t>(width) + 2 * chromaWidth : 0);
    std::vector<uint8_t> wideChroma(planar && planar->quarterChroma ? 2 * chromaWidth : 0);
    if (planar && !packing->pack) {
        // Planar straight into RGB32: the rows that share a chroma row share its terms.
        const int32_t share = 1 << planar->chromaRowShift;
        // Stepping by share converts 4:2:0 rows in pairs; an odd height ends with a group of one
        // row.
        for (int32_t r = 0; r < in.height; r += share) {
            const bool pair = share == 2 && r + 1 < in.height;
            const ChromaRows chroma = chromaRowsOf(in, *planar, r, wideChroma);
            RowGroup g{
                {in.plane[0] + r * in.pitch[0], pair ? in.plane[0] + (r + 1) * in.pitch[0] : nullptr},
                {out.plane[0] + r * out.pitch[0], pair ? out.plane[0] + (r + 1) * out.pitch[0] : nullptr},
                pair ? 2 : 1,
                chroma.u,
                chroma.v};
            g.fullChroma = planar->fullChroma;
            convertRows(g, width, matrix);
        }
        return true;
    }
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t *y, *u, *v;
        if (packed) {
            uint8_t* ys = yuv.data();
            unpack422Row(in.plane[0] + r * in.pitch[0], *packed, width, ys, ys + width,
                         ys + width + chromaWidth);
            y = ys, u = ys + width, v = ys + width + chromaWidth;
        } else {
            const ChromaRows chroma = chromaRowsOf(in, *planar, r, wideChroma);
            y = in.plane[0] + r * in.pitch[0];
            u = chroma.u;
            v = chroma.v;
        }
        uint8_t* dst = out.plane[0] + r * out.pitch[0];
        // Each row is converted alone. For repacked outputs it goes into bgrx and pack then writes
        // it to dst, e.g. 3 bytes a pixel for RGB24. Packed input passes fullChroma false, as its
        // chroma is half width.
        YuvRowToRgb32(y, u, v, packing->pack ? bgrx.data() : dst, width, matrix,
                      planar && planar->fullChroma);
        if (packing->pack) packing->pack(bgrx.data(), dst, width);
    }
    return true;
}

}  // namespace UMC
