// The inner loop of the Y'CbCr -> RGB32 conversion (ColorConversionYuvToRgb.h), written once over
// a vector type: the SSE2 and AVX2 builds instantiate it with their own operations, each in its own
// file so that only the AVX2 file is compiled for AVX2. Private to the media kit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace UMC::yuvkernel {

// Weights of one matrix. Luma: ((Y - offset) << 7) * yScale >> 16 with yScale in units of 2^-14;
// chroma: ((C - 128) << 8) * weight >> 16 with weights in units of 2^-13. Both give 32 times the
// term (5 fractional bits), every operand fits 16 bits, and the product's high half is what one
// SIMD multiply gives.
struct Weights {
    int16_t yOffset;
    int16_t yScale;
    int16_t crToR;
    int16_t cbToG;
    int16_t crToG;
    int16_t cbToB;
};

constexpr int32_t kFractionBits = 5;
// Each high-half product rounds down (G's weights are negated so that its terms do too): a sum
// lies up to 2/32 (R, B) or 3/32 (G) below the exact value; one more 1/32 centres that.
constexpr int32_t kRounding = (1 << (kFractionBits - 1)) + 1;

// One or two luma rows that share a chroma row (a 4:2:0 row pair), and where their pixels go.
struct RowGroup {
    const uint8_t* y[2];
    uint8_t* out[2];
    int32_t rows;
    const uint8_t* u;
    const uint8_t* v;
};

// V::kPixels pixels per step, lane by lane the arithmetic of the scalar routine; each lane of 128
// bits holds 16 pixels of its own, so that the byte and word interleaves of either width give the
// same order. The chroma terms of a step serve every luma row of the group. Returns the pixels
// done (whole steps); the caller does the rest.
template <class V>
int32_t ConvertRows(const RowGroup& g, int32_t width, const Weights& w) {
    using Vec = typename V::Vec;
    const Vec zero = V::set1(0);
    const Vec signFlip = V::set1(static_cast<int16_t>(0x8000));
    const Vec yOffset = V::set1(static_cast<int16_t>(w.yOffset << 7));
    const Vec rounding = V::set1(kRounding);
    const Vec yScale = V::set1(w.yScale);
    const Vec crToR = V::set1(w.crToR);
    const Vec cbToG = V::set1(static_cast<int16_t>(-w.cbToG));
    const Vec crToG = V::set1(static_cast<int16_t>(-w.crToG));
    const Vec cbToB = V::set1(w.cbToB);
    int32_t x = 0;
    for (; x + V::kPixels <= width; x += V::kPixels) {
        // (C - 128) << 8: the byte moved into the high half, its top bit flipped.
        const Vec cb = V::bitXor(V::unpackLo8(zero, V::loadChroma(g.u + x / 2)), signFlip);
        const Vec cr = V::bitXor(V::unpackLo8(zero, V::loadChroma(g.v + x / 2)), signFlip);
        const Vec rc = V::mulHigh(cr, crToR);
        const Vec gc = V::add(V::mulHigh(cb, cbToG), V::mulHigh(cr, crToG));
        const Vec bc = V::mulHigh(cb, cbToB);
        // Each chroma term serves two neighbouring pixels.
        const Vec rcLo = V::unpackLo16(rc, rc), rcHi = V::unpackHi16(rc, rc);
        const Vec gcLo = V::unpackLo16(gc, gc), gcHi = V::unpackHi16(gc, gc);
        const Vec bcLo = V::unpackLo16(bc, bc), bcHi = V::unpackHi16(bc, bc);
        for (int32_t k = 0; k < g.rows; ++k) {
            const Vec y8 = V::loadLuma(g.y[k] + x);
            // Y << 7 from the byte in the high half shifted down by one.
            const Vec yLo = V::sub(V::shiftRightLogical1(V::unpackLo8(zero, y8)), yOffset);
            const Vec yHi = V::sub(V::shiftRightLogical1(V::unpackHi8(zero, y8)), yOffset);
            const Vec lumaLo = V::add(V::mulHigh(yLo, yScale), rounding);
            const Vec lumaHi = V::add(V::mulHigh(yHi, yScale), rounding);
            auto channel = [&](Vec lo, Vec hi) {
                return V::packUnsigned(V::shiftRightFraction(V::add(lumaLo, lo)),
                                       V::shiftRightFraction(V::add(lumaHi, hi)));
            };
            const Vec b8 = channel(bcLo, bcHi);
            const Vec g8 = channel(gcLo, gcHi);
            const Vec r8 = channel(rcLo, rcHi);
            const Vec bgLo = V::unpackLo8(b8, g8), bgHi = V::unpackHi8(b8, g8);
            const Vec r0Lo = V::unpackLo8(r8, zero), r0Hi = V::unpackHi8(r8, zero);
            V::storePixels(g.out[k] + 4 * static_cast<size_t>(x), V::unpackLo16(bgLo, r0Lo),
                           V::unpackHi16(bgLo, r0Lo), V::unpackLo16(bgHi, r0Hi), V::unpackHi16(bgHi, r0Hi));
        }
    }
    return x;
}

// The AVX2 build of ConvertRows (32 pixels per step); call only where the processor has AVX2.
int32_t ConvertRowsAvx2(const RowGroup& g, int32_t width, const Weights& w);
// Whether ConvertRowsAvx2 exists in this build and the processor runs it.
bool HaveAvx2();

}  // namespace UMC::yuvkernel
