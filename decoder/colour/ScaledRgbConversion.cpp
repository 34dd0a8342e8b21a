/*
 * Scales a decoded Y'CbCr picture with libswscale into three 4:4:4 planes at the target size, then
 * turns them into RGB32 with the matrix MatrixForConversion picks for the source format. The
 * libswscale context and the scaled planes' buffer persist between calls. The context is rebuilt
 * only when the format or a size changes, and the buffer grows but never shrinks. Convert checks
 * with Takes, then sets up the context, then the planes, then scales and converts.
 */
#include "ScaledRgbConversion.h"

#include <climits>

extern "C" {
#include <libswscale/swscale.h>
}

#include "ColorConversionSws.h"
#include "ColorConversionYuvToRgb.h"
#include "ColorMatrixChoice.h"

namespace UMC {
namespace {

// The Y'CbCr layouts of decoded pictures that the matrix kernel converts.
constexpr ColorFormat kScaledFormats[] = {YUV420, YUV422, YUV444, YUV411, YUY2, UYVY};

bool isScaledFormat(ColorFormat f) {
    for (ColorFormat s : kScaledFormats)
        if (s == f) return true;
    return false;
}

// libswscale's kernels write past a row's end and past the last row: the scaled planes have room.
constexpr size_t kRowAlignment = 64;
// Each scaled row gets 64 bytes of slack before its pitch is rounded up to 64, and each plane two
// extra rows: a width of 1000 gives AlignUp(1064, 64) = 1088.
constexpr size_t kRowSlack = 64;
constexpr size_t kExtraRows = 2;
constexpr int kScaledPlanes = 3;

}  // namespace

ScaledRgbConversion::~ScaledRgbConversion() { sws_freeContext(m_context); }

bool ScaledRgbConversion::Takes(const VideoData& picture) {
    if (!isScaledFormat(picture.GetColorFormat()) || picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
        return false;
    for (int32_t i = 0; i < picture.GetNumPlanes(); ++i) {
        const VideoData::Plane& p = picture.GetPlane(i);
        // The pitch must fit an int, since libswscale takes int strides (the cast in Convert).
        if (!p.pPlane || p.nSampleSize != 1 || p.nPitch < static_cast<size_t>(p.nWidth) ||
            p.nPitch > static_cast<size_t>(INT_MAX))
            return false;
    }
    return true;
}

bool ScaledRgbConversion::PrepareScaled(int32_t width, int32_t height) {
    // The target planes' pitch becomes an int stride too, hence the INT_MAX check.
    const size_t pitch = AlignUp(static_cast<size_t>(width) + kRowSlack, kRowAlignment);
    const size_t planeBytes = pitch * (static_cast<size_t>(height) + kExtraRows);
    if (pitch > static_cast<size_t>(INT_MAX)) return false;
    // A failed allocation sets the capacity to 0, so the next call tries again rather than using a
    // missing buffer.
    if (planeBytes * kScaledPlanes > m_scaledCapacity) {
        m_scaled = MakeAlignedBytes(planeBytes * kScaledPlanes);
        m_scaledCapacity = m_scaled ? planeBytes * kScaledPlanes : 0;
        if (!m_scaled) return false;
    }
    // The planes are described as YUV444 at the target size, which is the layout the context
    // writes.
    m_scaledPicture = ColorPicture{YUV444, width, height, {}, {}};
    for (size_t i = 0; i < kScaledPlanes; ++i) {
        m_scaledPicture.plane[i] = m_scaled.get() + i * planeBytes;
        m_scaledPicture.pitch[i] = pitch;
    }
    return true;
}

bool ScaledRgbConversion::Convert(const VideoData& picture, int32_t hint, uint8_t* bgrx, size_t pitch,
                                  int32_t width, int32_t height) {
    if (!bgrx || width <= 0 || height <= 0 || !Takes(picture)) return false;
    const ColorFormat format = picture.GetColorFormat();
    const Setup setup{format, picture.GetWidth(), picture.GetHeight(), width, height};
    if (!m_context || !(setup == m_setup)) {
        sws_freeContext(m_context);
        m_context = sws_getContext(setup.inWidth, setup.inHeight,
                                   static_cast<AVPixelFormat>(SwsPixelFormatOf(format)), width, height,
                                   AV_PIX_FMT_YUV444P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        // A failed rebuild clears m_setup, so no later call can match a context that does not
        // exist.
        m_setup = m_context ? setup : Setup{};
        if (!m_context) return false;
    }
    if (!PrepareScaled(width, height)) return false;
    const uint8_t* src[4] = {};
    int srcStride[4] = {};
    for (int32_t i = 0; i < picture.GetNumPlanes(); ++i) {
        src[i] = picture.GetPlane(i).pPlane;
        srcStride[i] = static_cast<int>(picture.GetPlane(i).nPitch);
    }
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    for (size_t i = 0; i < kScaledPlanes; ++i) {
        dst[i] = m_scaledPicture.plane[i];
        dstStride[i] = static_cast<int>(m_scaledPicture.pitch[i]);
    }
    // sws_scale returns the number of output rows written; anything short of the full target
    // height counts as failure.
    if (sws_scale(m_context, src, srcStride, 0, picture.GetHeight(), dst, dstStride) != height) return false;
    const ColorPicture out{RGB32, width, height, {bgrx}, {pitch}};
    // The matrix follows the source format, not the scaled YUV444, so YUY2 or UYVY previews stay
    // BT.601 even though their scaled planes are planar.
    return YuvToRgb(m_scaledPicture, out, MatrixForConversion(format, RGB32, hint));
}

}  // namespace UMC
