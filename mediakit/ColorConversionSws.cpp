/*
 * Converts pictures through libswscale: the input's samples are copied into padded staging planes,
 * scaled between staging areas, and then copied out to the caller's planes. Prepare lays out a
 * staging area from the kit's own plane sizes, reusing its memory while it is large enough.
 * Convert rebuilds the libswscale context only when the formats or size change, and keeps it with
 * both staging areas in the object between calls.
 */
#include "ColorConversionSws.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "KitMemory.h"
#include "MediaData.h"

namespace UMC {
namespace {

struct SwsFormat {
    ColorFormat format;
    AVPixelFormat pixelFormat;
};

// RGB32's fourth byte is read as padding; the 16-bit RGB layouts are little-endian, red on top.
constexpr SwsFormat kSwsFormats[] = {
    {NV12, AV_PIX_FMT_NV12},       {YUY2, AV_PIX_FMT_YUYV422},     {UYVY, AV_PIX_FMT_UYVY422},
    {YUV411, AV_PIX_FMT_YUV411P},  {YUV420, AV_PIX_FMT_YUV420P},   {YUV422, AV_PIX_FMT_YUV422P},
    {YUV444, AV_PIX_FMT_YUV444P},  {YUV422A, AV_PIX_FMT_YUVA422P}, {RGB32, AV_PIX_FMT_BGR0},
    {RGB24, AV_PIX_FMT_BGR24},     {RGB565, AV_PIX_FMT_RGB565LE},  {RGB555, AV_PIX_FMT_RGB555LE},
    {RGB444, AV_PIX_FMT_RGB444LE},
};

// A format missing from the table yields null, which Convert treats as unsupported.
const SwsFormat* findSwsFormat(ColorFormat f) {
    for (const SwsFormat& s : kSwsFormats)
        if (s.format == f) return &s;
    return nullptr;
}

// Slack FFmpeg's kernels may touch: row alignment, bytes after a row, rows after the last.
constexpr size_t kRowAlignment = 64;
constexpr size_t kRowSlack = 64;
constexpr size_t kExtraRows = 2;

void copyPlanes(const ColorPicture& from, const ColorPicture& to, const std::array<size_t, 4>& rowBytes,
                const std::array<int32_t, 4>& rows, int planes) {
    for (size_t i = 0; i < static_cast<size_t>(planes); ++i)
        CopyPlane(from.plane[i], from.pitch[i], to.plane[i], to.pitch[i], rowBytes[i], rows[i]);
}

}  // namespace

int SwsPixelFormatOf(ColorFormat format) {
    const SwsFormat* s = findSwsFormat(format);
    return s ? s->pixelFormat : AV_PIX_FMT_NONE;
}

void SwsPictureConverter::Staging::FreeWithAv::operator()(uint8_t* p) const { av_free(p); }

SwsPictureConverter::~SwsPictureConverter() { sws_freeContext(m_context); }

bool SwsPictureConverter::Prepare(Staging& s, ColorFormat format, int32_t width, int32_t height) {
    VideoData layout;  // the kit's plane sizes for this format
    if (layout.Init(width, height, format) != UMC_OK) return false;
    s.planes = layout.GetNumPlanes();
    s.picture = ColorPicture{format, width, height, {}, {}};
    size_t offsets[VideoData::kMaxPlanes] = {};
    size_t total = 0;
    for (int32_t i = 0; i < s.planes; ++i) {
        const VideoData::Plane& p = layout.GetPlane(i);
        const size_t k = static_cast<size_t>(i);
        s.rowBytes[k] = static_cast<size_t>(p.nWidth);
        s.rows[k] = p.nHeight;
        // The pitch adds kRowSlack bytes after the row and is aligned to kRowAlignment. It must
        // fit in an int because libswscale takes int strides.
        s.picture.pitch[k] = AlignUp(s.rowBytes[k] + kRowSlack, kRowAlignment);
        if (s.picture.pitch[k] > static_cast<size_t>(INT_MAX)) return false;
        offsets[i] = total;
        // Two extra rows per plane leave the kernels room past the last row. Offsets are running
        // sums, so the planes sit back to back in one block.
        total += s.picture.pitch[k] * (static_cast<size_t>(p.nHeight) + kExtraRows);
    }
    // The block only grows: a smaller picture reuses the larger allocation.
    if (total > s.capacity) {
        // Zeroed once, so that padding samples no kernel writes are always the same.
        s.memory.reset(static_cast<uint8_t*>(av_mallocz(total)));
        // On failure both memory and capacity are cleared, so a later call tries to allocate
        // again.
        s.capacity = s.memory ? total : 0;
        if (!s.memory) return false;
    }
    for (int32_t i = 0; i < s.planes; ++i)
        s.picture.plane[static_cast<size_t>(i)] = s.memory.get() + offsets[i];
    return true;
}

bool SwsPictureConverter::Convert(const ColorPicture& in, const ColorPicture& out) {
    const SwsFormat* src = findSwsFormat(in.format);
    const SwsFormat* dst = findSwsFormat(out.format);
    if (!src || !dst || !Prepare(m_in, in.format, in.width, in.height) ||
        !Prepare(m_out, out.format, out.width, out.height))
        return false;
    const Setup setup{in.format, out.format, in.width, in.height};
    // The context depends only on formats and size, so repeated conversions of the same shape
    // reuse it.
    if (!m_context || !(setup == m_setup)) {
        sws_freeContext(m_context);
        // Bilinear chroma where a layout halves or doubles it; luma keeps its size, so it is untouched.
        m_context = sws_getContext(in.width, in.height, src->pixelFormat, out.width, out.height,
                                   dst->pixelFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_context) return false;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // BT.601 tables on both sides, 0 for both range flags (studio range), brightness 0, and 1
        // << 16 for contrast and saturation, their neutral value in 16.16 fixed point.
        sws_setColorspaceDetails(m_context, bt601, 0, bt601, 0, 0, 1 << 16, 1 << 16);
        m_setup = setup;
    }
    copyPlanes(in, m_in.picture, m_in.rowBytes, m_in.rows, m_in.planes);
    const uint8_t* srcPlanes[4] = {};
    uint8_t* dstPlanes[4] = {};
    int srcStrides[4] = {}, dstStrides[4] = {};
    // All four slots are passed; those beyond the format's planes stay null with stride 0, because
    // Prepare reset the picture.
    for (size_t i = 0; i < 4; ++i) {
        srcPlanes[i] = m_in.picture.plane[i];
        srcStrides[i] = static_cast<int>(m_in.picture.pitch[i]);
        dstPlanes[i] = m_out.picture.plane[i];
        dstStrides[i] = static_cast<int>(m_out.picture.pitch[i]);
    }
    // sws_scale returns the rows it wrote; anything short of the full height counts as failure
    // before out is touched.
    if (sws_scale(m_context, srcPlanes, srcStrides, 0, in.height, dstPlanes, dstStrides) != out.height)
        return false;
    copyPlanes(m_out.picture, out, m_out.rowBytes, m_out.rows, m_out.planes);
    return true;
}

}  // namespace UMC
