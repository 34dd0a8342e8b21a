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

// One or two luma rows that share a chroma row (a 4:2:0 row pair), and where their pixels go. The
// chroma row has one sample per two pixels, or one per pixel when fullChroma (4:4:4).
struct RowGroup {
    const uint8_t* y[2];
    uint8_t* out[2];
    int32_t rows;
    const uint8_t* u;
    const uint8_t* v;
    bool fullChroma = false;
};

// The chroma terms of V::kPixels pixels, in the word order the luma of a step takes (lo: the
// unpackLo8 half of each lane, hi: the unpackHi8 half).
template <class V>
struct ChromaTerms {
    typename V::Vec rLo, rHi, gLo, gHi, bLo, bHi;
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
    // (C - 128) << 8: the byte moved into the high half, its top bit flipped.
    auto centred = [&](Vec bytesInHighHalf) { return V::bitXor(bytesInHighHalf, signFlip); };
    auto terms = [&](Vec cb, Vec cr, Vec& r, Vec& gr, Vec& b) {
        r = V::mulHigh(cr, crToR);
        gr = V::add(V::mulHigh(cb, cbToG), V::mulHigh(cr, crToG));
        b = V::mulHigh(cb, cbToB);
    };
    for (; x + V::kPixels <= width; x += V::kPixels) {
        ChromaTerms<V> c;
        if (g.fullChroma) {
            // One chroma sample a pixel: loaded and split like the luma.
            const Vec u8 = V::loadLuma(g.u + x), v8 = V::loadLuma(g.v + x);
            terms(centred(V::unpackLo8(zero, u8)), centred(V::unpackLo8(zero, v8)), c.rLo, c.gLo, c.bLo);
            terms(centred(V::unpackHi8(zero, u8)), centred(V::unpackHi8(zero, v8)), c.rHi, c.gHi, c.bHi);
        } else {
            Vec rc, gc, bc;
            terms(centred(V::unpackLo8(zero, V::loadChroma(g.u + x / 2))),
                  centred(V::unpackLo8(zero, V::loadChroma(g.v + x / 2))), rc, gc, bc);
            // Each chroma term serves two neighbouring pixels.
            c.rLo = V::unpackLo16(rc, rc), c.rHi = V::unpackHi16(rc, rc);
            c.gLo = V::unpackLo16(gc, gc), c.gHi = V::unpackHi16(gc, gc);
            c.bLo = V::unpackLo16(bc, bc), c.bHi = V::unpackHi16(bc, bc);
        }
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
            const Vec b8 = channel(c.bLo, c.bHi);
            const Vec g8 = channel(c.gLo, c.gHi);
            const Vec r8 = channel(c.rLo, c.rHi);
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
