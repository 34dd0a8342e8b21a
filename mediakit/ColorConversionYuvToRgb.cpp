#include "ColorConversionYuvToRgb.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UMC {
namespace {

// Weights of one matrix. Luma: ((Y - offset) << 7) * yScale >> 16 with yScale in units of 2^-14;
// chroma: ((C - 128) << 8) * weight >> 16 with weights in units of 2^-13. Both give 32 times the
// term (5 fractional bits), every operand fits 16 bits, and the product's high half is what one
// SIMD multiply gives.
struct YuvToRgbWeights {
    int16_t yOffset;
    int16_t yScale;
    int16_t crToR;
    int16_t cbToG;
    int16_t crToG;
    int16_t cbToB;
};

constexpr YuvToRgbWeights kBT709{0, 16384, 12616, 1499, 3760, 14877};
constexpr YuvToRgbWeights kBT601{16, 19071, 13074, 3211, 6660, 16523}; // 1.164, 1.596, 0.392, 0.813, 2.017
constexpr int32_t kFractionBits = 5;
// Each high-half product rounds down (G's weights are negated so that its terms do too): a sum
// lies up to 2/32 (R, B) or 3/32 (G) below the exact value; one more 1/32 centres that.
constexpr int32_t kRounding = (1 << (kFractionBits - 1)) + 1;

const YuvToRgbWeights& weightsOf(YuvMatrix m) { return m == YuvMatrix::BT709 ? kBT709 : kBT601; }

int32_t mulHigh(int32_t a, int32_t b) { return (a * b) >> 16; }
uint8_t toByte(int32_t fixed) { return static_cast<uint8_t>(std::clamp(fixed >> kFractionBits, 0, 255)); }

void rowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t from, int32_t to,
               const YuvToRgbWeights& w)
{
    for (int32_t x = from; x < to; ++x) {
        const int32_t cb = (u[x / 2] - 128) << 8;
        const int32_t cr = (v[x / 2] - 128) << 8;
        const int32_t luma = mulHigh((y[x] - w.yOffset) << 7, w.yScale) + kRounding;
        uint8_t* px = out + 4 * static_cast<size_t>(x);
        px[0] = toByte(luma + mulHigh(cb, w.cbToB));
        px[1] = toByte(luma + mulHigh(cb, -w.cbToG) + mulHigh(cr, -w.crToG));
        px[2] = toByte(luma + mulHigh(cr, w.crToR));
        px[3] = 0;
    }
}

#if defined(__SSE2__)
// 16 pixels per step, the same arithmetic as rowScalar lane by lane.
int32_t rowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t width,
                const YuvToRgbWeights& w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i signFlip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i yOffset = _mm_set1_epi16(static_cast<int16_t>(w.yOffset << 7));
    const __m128i rounding = _mm_set1_epi16(kRounding);
    const __m128i yScale = _mm_set1_epi16(w.yScale);
    const __m128i crToR = _mm_set1_epi16(w.crToR);
    const __m128i cbToG = _mm_set1_epi16(static_cast<int16_t>(-w.cbToG));
    const __m128i crToG = _mm_set1_epi16(static_cast<int16_t>(-w.crToG));
    const __m128i cbToB = _mm_set1_epi16(w.cbToB);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // (C - 128) << 8: the byte moved into the high half, its top bit flipped.
        const __m128i cb = _mm_xor_si128(
            _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))), signFlip);
        const __m128i cr = _mm_xor_si128(
            _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))), signFlip);
        const __m128i rc = _mm_mulhi_epi16(cr, crToR);
        const __m128i gc = _mm_add_epi16(_mm_mulhi_epi16(cb, cbToG), _mm_mulhi_epi16(cr, crToG));
        const __m128i bc = _mm_mulhi_epi16(cb, cbToB);
        // Y << 7 from the byte in the high half shifted down by one.
        const __m128i yLo = _mm_sub_epi16(_mm_srli_epi16(_mm_unpacklo_epi8(zero, y8), 1), yOffset);
        const __m128i yHi = _mm_sub_epi16(_mm_srli_epi16(_mm_unpackhi_epi8(zero, y8), 1), yOffset);
        const __m128i lumaLo = _mm_add_epi16(_mm_mulhi_epi16(yLo, yScale), rounding);
        const __m128i lumaHi = _mm_add_epi16(_mm_mulhi_epi16(yHi, yScale), rounding);
        // Each chroma term serves two neighbouring pixels.
        auto channel = [&](__m128i chroma) {
            const __m128i a = _mm_add_epi16(lumaLo, _mm_unpacklo_epi16(chroma, chroma));
            const __m128i b = _mm_add_epi16(lumaHi, _mm_unpackhi_epi16(chroma, chroma));
            return _mm_packus_epi16(_mm_srai_epi16(a, kFractionBits), _mm_srai_epi16(b, kFractionBits));
        };
        const __m128i b8 = channel(bc);
        const __m128i g8 = channel(gc);
        const __m128i r8 = channel(rc);
        const __m128i bgLo = _mm_unpacklo_epi8(b8, g8);
        const __m128i bgHi = _mm_unpackhi_epi8(b8, g8);
        const __m128i r0Lo = _mm_unpacklo_epi8(r8, zero);
        const __m128i r0Hi = _mm_unpackhi_epi8(r8, zero);
        __m128i* dst = reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(x));
        _mm_storeu_si128(dst + 0, _mm_unpacklo_epi16(bgLo, r0Lo));
        _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(bgLo, r0Lo));
        _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(bgHi, r0Hi));
        _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(bgHi, r0Hi));
    }
    return x;
}
#endif

// B, G, R, X rows -> the destination's packing.
using RgbPacker = void (*)(const uint8_t* bgrx, uint8_t* out, int32_t width);

void store16(uint8_t* out, uint32_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(out, &v, sizeof v);
}

template <int RedBits, int GreenBits, int BlueBits> void packRgb16(const uint8_t* bgrx, uint8_t* out, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, bgrx += 4, out += 2)
        store16(out, (uint32_t(bgrx[2] >> (8 - RedBits)) << (GreenBits + BlueBits)) |
                         (uint32_t(bgrx[1] >> (8 - GreenBits)) << BlueBits) | uint32_t(bgrx[0] >> (8 - BlueBits)));
}

void packRgb24(const uint8_t* bgrx, uint8_t* out, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, bgrx += 4, out += 3)
        std::memcpy(out, bgrx, 3);
}

struct RgbPacking {
    ColorFormat format;
    RgbPacker pack; // null: the row is written as it is
};

constexpr RgbPacking kPackings[] = {
    {RGB32, nullptr},
    {RGB24, packRgb24},
    {RGB565, packRgb16<5, 6, 5>},
    {RGB555, packRgb16<5, 5, 5>},
    {RGB444, packRgb16<4, 4, 4>},
};

const RgbPacking* findPacking(ColorFormat f)
{
    for (const RgbPacking& p : kPackings)
        if (p.format == f)
            return &p;
    return nullptr;
}

// Byte offsets of Y0, U, Y1, V in a pixel pair of a packed 4:2:2 format.
struct Packed422Layout {
    ColorFormat format;
    size_t y0, u, y1, v;
};
constexpr Packed422Layout kPacked422[] = {
    {YUY2, 0, 1, 2, 3},
    {UYVY, 1, 0, 3, 2},
};

const Packed422Layout* findPacked422(ColorFormat f)
{
    for (const Packed422Layout& p : kPacked422)
        if (p.format == f)
            return &p;
    return nullptr;
}

void unpack422Row(const uint8_t* src, const Packed422Layout& l, int32_t width, uint8_t* y, uint8_t* u, uint8_t* v)
{
    for (int32_t i = 0; i < (width + 1) / 2; ++i, src += 4) {
        y[2 * i] = src[l.y0];
        if (2 * i + 1 < width)
            y[2 * i + 1] = src[l.y1];
        u[i] = src[l.u];
        v[i] = src[l.v];
    }
}

} // namespace

void YuvRowToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgrx, int32_t width,
                   YuvMatrix matrix)
{
    const YuvToRgbWeights& w = weightsOf(matrix);
    int32_t done = 0;
#if defined(__SSE2__)
    done = rowSse2(y, u, v, bgrx, width, w);
#endif
    rowScalar(y, u, v, bgrx, done, width, w);
}

bool YuvToRgb(const ColorPicture& in, const ColorPicture& out, YuvMatrix matrix)
{
    const RgbPacking* packing = findPacking(out.format);
    const Packed422Layout* packed = findPacked422(in.format);
    if (!packing || (!packed && in.format != YUV420))
        return false;
    const int32_t width = in.width;
    const size_t chromaWidth = static_cast<size_t>(width + 1) / 2;
    std::vector<uint8_t> bgrx(packing->pack ? 4 * static_cast<size_t>(width) : 0);
    std::vector<uint8_t> yuv(packed ? static_cast<size_t>(width) + 2 * chromaWidth : 0);
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t *y, *u, *v;
        if (packed) {
            uint8_t* ys = yuv.data();
            unpack422Row(in.plane[0] + r * in.pitch[0], *packed, width, ys, ys + width, ys + width + chromaWidth);
            y = ys, u = ys + width, v = ys + width + chromaWidth;
        } else {
            y = in.plane[0] + r * in.pitch[0];
            u = in.plane[1] + (r / 2) * in.pitch[1];
            v = in.plane[2] + (r / 2) * in.pitch[2];
        }
        uint8_t* dst = out.plane[0] + r * out.pitch[0];
        if (!packing->pack) {
            YuvRowToRgb32(y, u, v, dst, width, matrix);
            continue;
        }
        YuvRowToRgb32(y, u, v, bgrx.data(), width, matrix);
        packing->pack(bgrx.data(), dst, width);
    }
    return true;
}

} // namespace UMC
