// The AVX2 build of the Y'CbCr -> RGB32 inner loop; this file alone is compiled for AVX2.
#include "ColorConversionYuvToRgbKernel.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace UMC::yuvkernel {
namespace {

// Two 128-bit lanes of 16 pixels each: lane 0 pixels 0..15, lane 1 pixels 16..31.
struct Avx2 {
    using Vec = __m256i;
    static constexpr int32_t kPixels = 32;
    static Vec set1(int16_t v) { return _mm256_set1_epi16(v); }
    static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec mulHigh(Vec a, Vec b) { return _mm256_mulhi_epi16(a, b); }
    static Vec bitXor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec unpackLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    static Vec unpackHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    static Vec unpackLo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    static Vec unpackHi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    static Vec packUnsigned(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
    static Vec shiftRightLogical1(Vec a) { return _mm256_srli_epi16(a, 1); }
    static Vec shiftRightFraction(Vec a) { return _mm256_srai_epi16(a, kFractionBits); }
    static Vec loadLuma(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // 16 chroma bytes: 0..7 into lane 0's low half, 8..15 into lane 1's.
    static Vec loadChroma(const uint8_t* p) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_permute4x64_epi64(_mm256_castsi128_si256(c), 0x50);
    }
    // Lane 0 of q0..q3 holds pixels 0..15 four at a time, lane 1 pixels 16..31.
    static void storePixels(uint8_t* out, Vec q0, Vec q1, Vec q2, Vec q3) {
        __m256i* dst = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(dst + 0, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
};

}  // namespace

int32_t ConvertRowsAvx2(const RowGroup& g, int32_t width, const Weights& w) {
    return ConvertRows<Avx2>(g, width, w);
}

bool HaveAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace UMC::yuvkernel

#else

namespace UMC::yuvkernel {
int32_t ConvertRowsAvx2(const RowGroup&, int32_t, const Weights&) { return 0; }
bool HaveAvx2() { return false; }
}  // namespace UMC::yuvkernel

#endif
