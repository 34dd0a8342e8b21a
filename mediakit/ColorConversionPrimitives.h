// The colour-conversion routines of the media kit that are not plain library calls: plane copies
// with 16 -> 8 bit narrowing, the RGB repackings, the Y41P and 4:1:1 rules. Every routine stays
// inside the planes it is given: a row touches width samples of its plane (chroma: the rounded-up
// share of the width), whatever the width and height are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ColorFormat.h"

namespace UMC {

// A picture as the conversion routines see it: format, size and up to four planes. Planes are
// laid out as VideoData::Init describes them (chroma sizes rounded up).
struct ColorPicture {
    ColorFormat format = NONE;
    int32_t width = 0;
    int32_t height = 0;
    std::array<uint8_t*, 4> plane{};
    std::array<size_t, 4> pitch{};
};

// Copies `rows` rows of `rowBytes` bytes.
void CopyPlane(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, size_t rowBytes,
               int32_t rows);

// Narrows native-endian 16-bit samples of `bitDepth` bits to 8 bits: (v + 2^(d-9)) >> (d-8),
// clamped to 255 so that the top values of a depth do not wrap to 0.
void NarrowPlane16To8(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, int32_t width,
                      int32_t rows, int32_t bitDepth);
uint8_t Narrow16To8(uint16_t value, int32_t bitDepth);

// B, G, R, X -> B, G, R (X dropped), and back with X = 0.
void Rgb32ToRgb24(const ColorPicture& in, const ColorPicture& out);
void Rgb24ToRgb32(const ColorPicture& in, const ColorPicture& out);
// 16-bit RGB -> B, G, R: the 5- or 6-bit fields moved to the top of their byte, low bits 0.
void Rgb555ToRgb24(const ColorPicture& in, const ColorPicture& out);
void Rgb565ToRgb24(const ColorPicture& in, const ColorPicture& out);

// Packed Y41P (groups of 8 pixels in 12 bytes: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7) <-> planar
// 4:2:0. A width that is not a multiple of 8 ends in a partial group, which is converted too.
void Y41PToYuv420(const ColorPicture& in, const ColorPicture& out);
void Yuv420ToY41P(const ColorPicture& in, const ColorPicture& out);

// One 4:1:1 chroma row (one sample per four pixels) interpolated to one sample per pixel pair,
// as libswscale's bilinear filter places and weighs it: out[2i] = (3 s[i] + s[i - 1]) / 4,
// out[2i + 1] = (3 s[i] + s[i + 1]) / 4, rounded, the row's ends repeated. `outSamples` samples are
// written from (outSamples + 1) / 2 of `s`. The previews of 4:1:1 pictures use it.
void InterpolateQuarterChromaRow(const uint8_t* s, uint8_t* out, int32_t outSamples);

// Planar 4:1:1 -> 4:2:0: chroma of every second row, widened by two with the in-between sample
// the mean of its neighbours and the last sample doubled.
void Yuv411ToYuv420(const ColorPicture& in, const ColorPicture& out);

}  // namespace UMC
