/*
 * Hand-written pixel routines over ColorPicture planes: row copies, 16-to-8-bit narrowing,
 * repacking of 32-, 24- and 16-bit RGB pixels, Y41P groups in both directions, and 4:1:1 chroma
 * widening. The local helpers row and forEachPixel find a row from a plane pointer and pitch, and
 * walk single-plane pictures pixel by pixel. The picture routines take width and height from the
 * input picture, so the output planes must be at least that large.
 */
#include "ColorConversionPrimitives.h"

#include <algorithm>
#include <cstring>

namespace UMC {
namespace {

// Rounded-up half, the chroma sample count of an odd size: 5 gives 3, 4 gives 2.
int32_t halfUp(int32_t n) { return (n + 1) / 2; }

// out[2i] = s[i], out[2i + 1] = (s[i] + s[i + 1]) >> 1, the last sample doubled.
void WidenQuarterChromaRow(const uint8_t* s, uint8_t* out, int32_t outSamples) {
    // An outSamples of 5 reads 3 inputs: s0, (s0+s1)>>1, s1, (s1+s2)>>1, s2. An even count such as
    // 6 ends with (s2+s2)>>1, which is s2 again.
    const int32_t inSamples = halfUp(outSamples);
    for (int32_t i = 0; i < inSamples; ++i) {
        out[2 * i] = s[i];
        if (2 * i + 1 < outSamples)
            out[2 * i + 1] = static_cast<uint8_t>((s[i] + s[std::min(i + 1, inSamples - 1)]) >> 1);
    }
}

uint8_t* row(const ColorPicture& p, int32_t plane, int32_t r) {
    return p.plane[static_cast<size_t>(plane)] + static_cast<size_t>(r) * p.pitch[static_cast<size_t>(plane)];
}

// Copying avoids a misaligned or type-punned 16-bit load.
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Applies `pixel(in, out)` to every pixel of a single-plane picture, `inBytes` and `outBytes` apart.
template <class Pixel>
void forEachPixel(const ColorPicture& in, const ColorPicture& out, size_t inBytes, size_t outBytes,
                  Pixel pixel) {
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t* s = row(in, 0, r);
        uint8_t* d = row(out, 0, r);
        for (int32_t x = 0; x < in.width; ++x, s += inBytes, d += outBytes) pixel(s, d);
    }
}

// Bit layout of a 16-bit RGB pixel: where each field's top bit lands after the shift, and its mask.
struct Rgb16Fields {
    int32_t greenShift;
    uint8_t greenMask;
    int32_t redShift;
};
constexpr Rgb16Fields kRgb555{2, 0xF8, 7};
constexpr Rgb16Fields kRgb565{3, 0xFC, 8};

void rgb16ToRgb24(const ColorPicture& in, const ColorPicture& out, const Rgb16Fields& f) {
    forEachPixel(in, out, 2, 3, [&f](const uint8_t* s, uint8_t* d) {
        uint16_t a = load16(s);
        // Blue is the low five bits, so shifting left by 3 moves it to the top of the byte and the
        // cast drops the rest. For 565, green in bits 5-10 shifted right by 3 and masked with 0xFC
        // lands in bits 2-7.
        d[0] = static_cast<uint8_t>(a << 3);
        d[1] = static_cast<uint8_t>((a >> f.greenShift) & f.greenMask);
        d[2] = static_cast<uint8_t>((a >> f.redShift) & 0xF8);
    });
}

// Y41P group layout: byte offsets of the eight luma samples and of the two chroma pairs.
constexpr size_t kY41PGroupBytes = 12;
constexpr int32_t kY41PGroupPixels = 8;
constexpr std::array<size_t, 8> kY41PLuma{1, 3, 5, 7, 8, 9, 10, 11};
constexpr size_t kY41PU0 = 0, kY41PV0 = 2, kY41PU4 = 4, kY41PV4 = 6;

}  // namespace

void CopyPlane(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, size_t rowBytes,
               int32_t rows) {
    for (int32_t r = 0; r < rows; ++r, src += srcPitch, dst += dstPitch) std::memmove(dst, src, rowBytes);
}

uint8_t Narrow16To8(uint16_t value, int32_t bitDepth) {
    // For 10-bit input the shift is 2 and the rounding 2, so 1023 gives (1023 + 2) >> 2 = 256,
    // which the clamp holds at 255. Depths of 8 or less get a shift of 0 and pass through.
    int32_t shift = std::max(bitDepth - 8, 0);
    uint32_t rounding = shift > 0 ? 1u << (shift - 1) : 0;
    return static_cast<uint8_t>(std::min<uint32_t>((value + rounding) >> shift, 255));
}

void NarrowPlane16To8(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, int32_t width,
                      int32_t rows, int32_t bitDepth) {
    for (int32_t r = 0; r < rows; ++r, src += srcPitch, dst += dstPitch)
        for (int32_t x = 0; x < width; ++x)
            dst[x] = Narrow16To8(load16(src + 2 * static_cast<size_t>(x)), bitDepth);
}

void Rgb32ToRgb24(const ColorPicture& in, const ColorPicture& out) {
    forEachPixel(in, out, 4, 3, [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 3); });
}

void Rgb24ToRgb32(const ColorPicture& in, const ColorPicture& out) {
    forEachPixel(in, out, 3, 4, [](const uint8_t* s, uint8_t* d) {
        std::memcpy(d, s, 3);
        d[3] = 0;
    });
}

void Rgb555ToRgb24(const ColorPicture& in, const ColorPicture& out) { rgb16ToRgb24(in, out, kRgb555); }
void Rgb565ToRgb24(const ColorPicture& in, const ColorPicture& out) { rgb16ToRgb24(in, out, kRgb565); }

void Y41PToYuv420(const ColorPicture& in, const ColorPicture& out) {
    const int32_t chromaWidth = halfUp(in.width);
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t* group = row(in, 0, r);
        uint8_t* y = row(out, 0, r);
        // 4:2:0 keeps one chroma row per two luma rows, so only even rows write chroma, into row
        // r/2. The chroma of odd input rows is not used.
        uint8_t* u = (r % 2 == 0) ? row(out, 1, r / 2) : nullptr;
        uint8_t* v = (r % 2 == 0) ? row(out, 2, r / 2) : nullptr;
        for (int32_t x0 = 0; x0 < in.width; x0 += kY41PGroupPixels, group += kY41PGroupBytes) {
            // A width of 10 gives a full group, then a partial group of 2 pixels, which still
            // advances a whole 12 bytes.
            const int32_t pixels = std::min(kY41PGroupPixels, in.width - x0);
            for (int32_t j = 0; j < pixels; ++j) y[x0 + j] = group[kY41PLuma[static_cast<size_t>(j)]];
            if (!u) continue;
            // Chroma columns x0/2 .. x0/2+3 take U0 U0 U4 U4 (and V alike).
            for (int32_t j = 0; j < 4 && x0 / 2 + j < chromaWidth; ++j) {
                u[x0 / 2 + j] = group[j < 2 ? kY41PU0 : kY41PU4];
                v[x0 / 2 + j] = group[j < 2 ? kY41PV0 : kY41PV4];
            }
        }
    }
}

void Yuv420ToY41P(const ColorPicture& in, const ColorPicture& out) {
    const int32_t last = in.width - 1;
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t* y = row(in, 0, r);
        const uint8_t* u = row(in, 1, r / 2);
        const uint8_t* v = row(in, 2, r / 2);
        uint8_t* group = row(out, 0, r);
        // A partial last group repeats the last pixel of the row.
        for (int32_t x0 = 0; x0 < in.width; x0 += kY41PGroupPixels, group += kY41PGroupBytes) {
            for (int32_t j = 0; j < kY41PGroupPixels; ++j)
                group[kY41PLuma[static_cast<size_t>(j)]] = y[std::min(x0 + j, last)];
            // Chroma columns of pixels x0 and x0+4, clamped to the last pixel: for a width of 10
            // at x0 = 8, c0 = 4 and c4 = min(12, 9)/2 = 4.
            const int32_t c0 = std::min(x0, last) / 2;
            const int32_t c4 = std::min(x0 + 4, last) / 2;
            group[kY41PU0] = u[c0];
            group[kY41PV0] = v[c0];
            group[kY41PU4] = u[c4];
            group[kY41PV4] = v[c4];
        }
    }
}

void InterpolateQuarterChromaRow(const uint8_t* s, uint8_t* out, int32_t outSamples) {
    const int32_t inSamples = halfUp(outSamples);
    for (int32_t i = 0; i < inSamples; ++i) {
        // Neighbours are clamped at the row's ends, so the first output is (3 s0 + s0 + 2) >> 2 =
        // s0.
        const int32_t before = s[std::max(i - 1, 0)], after = s[std::min(i + 1, inSamples - 1)];
        out[2 * i] = static_cast<uint8_t>((3 * s[i] + before + 2) >> 2);
        if (2 * i + 1 < outSamples) out[2 * i + 1] = static_cast<uint8_t>((3 * s[i] + after + 2) >> 2);
    }
}

void Yuv411ToYuv420(const ColorPicture& in, const ColorPicture& out) {
    CopyPlane(in.plane[0], in.pitch[0], out.plane[0], out.pitch[0], static_cast<size_t>(in.width), in.height);
    // Output chroma row r reads input row 2r for halfUp(height) rows, each widened to
    // halfUp(width) samples; odd input rows' chroma is dropped.
    for (int32_t plane = 1; plane <= 2; ++plane)
        for (int32_t r = 0; r < halfUp(in.height); ++r)
            WidenQuarterChromaRow(row(in, plane, 2 * r), row(out, plane, r), halfUp(in.width));
}

}  // namespace UMC
