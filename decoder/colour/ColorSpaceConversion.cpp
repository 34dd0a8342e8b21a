/*
 * Converts one VideoData picture into the format of another of the same size. GetFrame checks both
 * pictures, then either copies planes (for equal formats, YV12 against YUV420, and the pairs in
 * kCopies) or finds the (in, out) pair in kPairs and runs its kernel. A kernel is libswscale
 * through the kept m_sws, the matrix kernel with the hint, or a fixed rule. YV12 is read as YUV420
 * by swapping its chroma planes, and planar 4:2:2 without its own entry is read as 4:2:0. Only
 * 8-bit samples reach a kernel, while plane copies may narrow 16-bit samples.
 */
#include "ColorSpaceConversion.h"

#include <algorithm>

#include "ColorConversionPrimitives.h"
#include "ColorConversionYuvToRgb.h"
#include "ColorMatrixChoice.h"

namespace UMC {
namespace {

using Kernel = bool (*)(SwsPictureConverter& sws, const ColorPicture& in, const ColorPicture& out,
                        int32_t hint);

// The hint is ignored, so libswscale pairs never depend on the colour-matrix hint.
bool bySws(SwsPictureConverter& sws, const ColorPicture& in, const ColorPicture& out, int32_t) {
    return sws.Convert(in, out);
}

bool byMatrix(SwsPictureConverter&, const ColorPicture& in, const ColorPicture& out, int32_t hint) {
    return YuvToRgb(in, out, MatrixForConversion(in.format, out.format, hint));
}

// Wraps a fixed rule that returns nothing as a Kernel, so these pairs always report success once
// GetFrame's checks pass.
template <void (*Rule)(const ColorPicture&, const ColorPicture&)>
bool byOwnRule(SwsPictureConverter&, const ColorPicture& in, const ColorPicture& out, int32_t) {
    Rule(in, out);
    return true;
}

// findPair searches kPairs from the top, so only the first entry for a given (in, out) is ever
// used.
struct ConversionPair {
    ColorFormat in;
    ColorFormat out;
    Kernel kernel;
};

// libswscale serves the pairs whose results match the standard arithmetic within one code value;
// its Y'CbCr -> RGB kernels do not, so those pairs use the library's own matrix kernel.
constexpr ConversionPair kPairs[] = {
    {NV12, YUY2, bySws},
    {NV12, UYVY, bySws},
    {NV12, YUV420, bySws},
    {YUY2, NV12, bySws},
    {YUY2, UYVY, bySws},
    {YUY2, YUV420, bySws},
    {YUY2, YUV422, bySws},
    {YUY2, RGB32, byMatrix},
    {YUY2, RGB24, byMatrix},
    {YUY2, RGB565, byMatrix},
    {YUY2, RGB555, byMatrix},
    {YUY2, RGB444, byMatrix},
    {UYVY, NV12, bySws},
    {UYVY, YUY2, bySws},
    {UYVY, YUV420, bySws},
    {UYVY, YUV422, bySws},
    {UYVY, RGB32, byMatrix},
    {YUV411, YUV420, byOwnRule<Yuv411ToYuv420>},
    // 4:1:1 DV pictures go to the preview in one pass.
    {YUV411, RGB32, byMatrix},
    {YUV420, NV12, bySws},
    {YUV420, YUY2, bySws},
    {YUV420, UYVY, bySws},
    {YUV420, YUV411, bySws},
    {YUV420, YUV422, bySws},
    {YUV420, Y41P, byOwnRule<Yuv420ToY41P>},
    {YUV420, RGB32, byMatrix},
    {YUV420, RGB24, byMatrix},
    {YUV420, RGB565, byMatrix},
    {YUV420, RGB555, byMatrix},
    {YUV420, RGB444, byMatrix},
    {YUV422, YUV420, bySws},
    {YUV422, RGB32, byMatrix},
    {YUV422, RGB24, byMatrix},
    {YUV422, RGB565, byMatrix},
    {YUV422, RGB555, byMatrix},
    {YUV422, RGB444, byMatrix},
    {YUV444, RGB32, byMatrix},
    {YUV444, RGB24, byMatrix},
    {YUV444, RGB565, byMatrix},
    {YUV444, RGB555, byMatrix},
    {YUV444, RGB444, byMatrix},
    {YUV422A, YUY2, bySws},
    {YUV422A, YUV420, bySws},
    {Y41P, YUV420, byOwnRule<Y41PToYuv420>},
    {RGB32, YUY2, bySws},
    {RGB32, UYVY, bySws},
    {RGB32, YUV420, bySws},
    {RGB32, RGB24, byOwnRule<Rgb32ToRgb24>},
    {RGB24, YUY2, bySws},
    {RGB24, YUV420, bySws},
    {RGB24, RGB32, byOwnRule<Rgb24ToRgb32>},
    {RGB565, YUY2, bySws},
    {RGB565, YUV420, bySws},
    {RGB565, RGB24, byOwnRule<Rgb565ToRgb24>},
    {RGB555, YUY2, bySws},
    {RGB555, YUV420, bySws},
    {RGB555, RGB24, byOwnRule<Rgb555ToRgb24>},
};

// Returns null for an unlisted pair; GetFrame then retries planar 4:2:2 as 4:2:0 before giving up.
const ConversionPair* findPair(ColorFormat in, ColorFormat out) {
    for (const ConversionPair& p : kPairs)
        if (p.in == in && p.out == out) return &p;
    return nullptr;
}

// Pairs that are plane copies besides equal formats.
struct CopyPair {
    ColorFormat in;
    ColorFormat out;
};
constexpr CopyPair kCopies[] = {{YUV420M, YUV420}, {YUV420A, YUV420}, {GRAYA, GRAY}};

// Equal formats count as a copy even when packed, so YUY2 -> YUY2 never reaches a kernel.
bool isCopy(ColorFormat in, ColorFormat out) {
    return in == out || std::any_of(std::begin(kCopies), std::end(kCopies),
                                    [&](const CopyPair& c) { return c.in == in && c.out == out; });
}

// Lets the tables hold no YV12 entries; planeIndex takes care of YV12's chroma order.
ColorFormat asPlanar(ColorFormat f) { return f == YV12 ? YUV420 : f; }

// Every plane is there and its pitch holds a row.
bool planesUsable(const VideoData& v) {
    for (int32_t i = 0; i < v.GetNumPlanes(); ++i) {
        const VideoData::Plane& p = v.GetPlane(i);
        // The pitch is compared in bytes: a 100-sample row of 2-byte samples needs a pitch of at
        // least 200.
        if (!p.pPlane || p.nPitch < static_cast<size_t>(p.nWidth) * static_cast<size_t>(p.nSampleSize))
            return false;
    }
    return true;
}

bool allSamplesAreBytes(const VideoData& v) {
    for (int32_t i = 0; i < v.GetNumPlanes(); ++i)
        if (v.GetPlane(i).nSampleSize != 1) return false;
    return true;
}

// YV12 is YUV420 with its chroma planes the other way round.
int32_t planeIndex(int32_t i, bool swapChroma) { return swapChroma && (i == 1 || i == 2) ? 3 - i : i; }

ColorPicture pictureOf(const VideoData& v) {
    ColorPicture p;
    p.format = asPlanar(v.GetColorFormat());
    p.width = v.GetWidth();
    p.height = v.GetHeight();
    const bool swap = v.GetColorFormat() == YV12;
    // Plane i of the result is taken from planeIndex(i), so a YV12 source yields a ColorPicture in
    // YUV420 plane order.
    for (int32_t i = 0; i < v.GetNumPlanes(); ++i) {
        const VideoData::Plane& plane = v.GetPlane(planeIndex(i, swap));
        p.plane[static_cast<size_t>(i)] = plane.pPlane;
        p.pitch[static_cast<size_t>(i)] = plane.nPitch;
    }
    return p;
}

// Plane by plane; 16-bit samples narrow to 8 bits, never the other way.
Status copyPlanes(const VideoData& in, const VideoData& out, bool swapChroma) {
    // Only the planes both pictures have are copied, so YUV420A -> YUV420 drops the fourth plane.
    const int32_t planes = std::min(in.GetNumPlanes(), out.GetNumPlanes());
    for (int32_t j = 0; j < planes; ++j) {
        const int32_t inSize = in.GetPlane(planeIndex(j, swapChroma)).nSampleSize;
        const int32_t outSize = out.GetPlane(j).nSampleSize;
        // Every plane is checked before any is written, so a refused widening leaves `out`
        // untouched.
        if (inSize != outSize && !(inSize == 2 && outSize == 1)) return UMC_ERR_UNSUPPORTED;
    }
    for (int32_t j = 0; j < planes; ++j) {
        const VideoData::Plane& s = in.GetPlane(planeIndex(j, swapChroma));
        const VideoData::Plane& d = out.GetPlane(j);
        // Each plane copies the smaller width and height of the two, which also keeps subsampled
        // chroma planes within their own sizes.
        const int32_t width = std::min(s.nWidth, d.nWidth);
        const int32_t rows = std::min(s.nHeight, d.nHeight);
        if (s.nSampleSize == d.nSampleSize)
            CopyPlane(s.pPlane, s.nPitch, d.pPlane, d.nPitch,
                      static_cast<size_t>(width) * static_cast<size_t>(s.nSampleSize), rows);
        else
            NarrowPlane16To8(s.pPlane, s.nPitch, d.pPlane, d.nPitch, width, rows, s.nBitDepth);
    }
    return UMC_OK;
}

}  // namespace

Status ColorSpaceConversion::GetFrame(MediaData* in, MediaData* out, int32_t hint) {
    VideoData* src = KitCast<VideoData>(in);
    VideoData* dst = KitCast<VideoData>(out);
    if (!src || !dst) return UMC_ERR_NULL_PTR;
    // Sizes must match exactly, because nothing here scales.
    if (src->GetWidth() != dst->GetWidth() || src->GetHeight() != dst->GetHeight() || src->GetWidth() <= 0 ||
        src->GetHeight() <= 0 || !planesUsable(*src) || !planesUsable(*dst))
        return UMC_ERR_INVALID_PARAMS;

    const ColorFormat inFormat = asPlanar(src->GetColorFormat());
    const ColorFormat outFormat = asPlanar(dst->GetColorFormat());
    if (isCopy(inFormat, outFormat))
        return copyPlanes(*src, *dst, (src->GetColorFormat() == YV12) != (dst->GetColorFormat() == YV12));

    ColorPicture inPicture = pictureOf(*src);
    const ColorPicture outPicture = pictureOf(*dst);
    // 4:2:2 planes without a conversion of their own are read as 4:2:0: every other chroma row.
    const ConversionPair* pair = findPair(inPicture.format, outFormat);
    // For example, YUV422 -> NV12 has no entry: doubling the chroma pitches makes each chroma row
    // step skip a row, so an H-row 4:2:2 chroma plane is read as H/2 rows of 4:2:0. YUV422 ->
    // RGB32 has its own entry and is never read this way.
    if (!pair && inFormat == YUV422) {
        inPicture.format = YUV420;
        inPicture.pitch[1] *= 2;
        inPicture.pitch[2] *= 2;
        pair = findPair(inPicture.format, outFormat);
    }
    if (!pair) return UMC_ERR_NOT_IMPLEMENTED;
    // Sample sizes are checked only after a pair is found, so a 16-bit picture with an unlisted
    // pair reports UMC_ERR_NOT_IMPLEMENTED.
    if (!allSamplesAreBytes(*src) || !allSamplesAreBytes(*dst)) return UMC_ERR_INVALID_PARAMS;
    // m_sws goes to every kernel, but only bySws uses it.
    return pair->kernel(m_sws, inPicture, outPicture, hint) ? UMC_OK : UMC_ERR_INVALID_PARAMS;
}

}  // namespace UMC
