#include "PictureNormaliser.h"

#include <vector>

#include "ColorConversionPrimitives.h"
#include "KitMemory.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace UMC {
namespace {

struct PassingLayout {
    AVPixelFormat pixel;
    ColorFormat format;
};

// Layouts the colour conversion takes as the decoders give them (full-range JPEG variants share
// the planes of the studio-range ones).
constexpr PassingLayout kPlanarPassing[] = {
    {AV_PIX_FMT_YUV420P, YUV420},  {AV_PIX_FMT_YUVJ420P, YUV420}, {AV_PIX_FMT_YUV422P, YUV422},
    {AV_PIX_FMT_YUVJ422P, YUV422}, {AV_PIX_FMT_YUV444P, YUV444},  {AV_PIX_FMT_YUVJ444P, YUV444},
};

// Layouts a YUY2 output hands on as they are when the picture is converted to RGB32 next: the
// conversion gives each pixel pair the chroma that packing would.
constexpr PassingLayout kStraightToRgb32[] = {
    {AV_PIX_FMT_YUV420P, YUV420},
    {AV_PIX_FMT_YUV422P, YUV422},
    {AV_PIX_FMT_YUV411P, YUV411},
};

bool isFullRange(const AVFrame& f) {
    const AVPixelFormat p = static_cast<AVPixelFormat>(f.format);
    return f.color_range == AVCOL_RANGE_JPEG || p == AV_PIX_FMT_YUVJ420P || p == AV_PIX_FMT_YUVJ422P ||
           p == AV_PIX_FMT_YUVJ444P || p == AV_PIX_FMT_YUVJ440P || p == AV_PIX_FMT_YUVJ411P;
}

template <size_t N>
const PassingLayout* findPassing(const PassingLayout (&table)[N], int pixel) {
    for (const PassingLayout& l : table)
        if (l.pixel == pixel) return &l;
    return nullptr;
}

// 8-bit planar Y'CbCr whose chroma is at most as wide as one sample per two pixels: YUY2 packs it,
// each chroma sample over the lines it covers.
bool packsExactly(const AVPixFmtDescriptor* d) {
    return d && d->nb_components == 3 && (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
           !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BE)) &&
           d->comp[0].depth == 8 && d->log2_chroma_w >= 1;
}

// 4:1:1 chroma is interpolated to one sample per pixel pair, as the RGB32 conversion of a 4:1:1
// picture does it; a sample per pair or more is repeated over the pixel pairs it covers.
void packYuy2(const AVFrame& src, const AVPixFmtDescriptor& d, AVFrame& dst) {
    const int w = src.width;
    const int pairs = (w + 1) / 2;
    const bool quarter = d.log2_chroma_w == 2;
    std::vector<uint8_t> wide(quarter ? 2 * static_cast<size_t>(pairs) : 0);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* luma = src.data[0] + static_cast<ptrdiff_t>(y) * src.linesize[0];
        const int cy = y >> d.log2_chroma_h;
        const uint8_t* cb = src.data[1] + static_cast<ptrdiff_t>(cy) * src.linesize[1];
        const uint8_t* cr = src.data[2] + static_cast<ptrdiff_t>(cy) * src.linesize[2];
        int chromaShift = d.log2_chroma_w;
        if (quarter) {
            InterpolateQuarterChromaRow(cb, wide.data(), pairs);
            InterpolateQuarterChromaRow(cr, wide.data() + pairs, pairs);
            cb = wide.data();
            cr = wide.data() + pairs;
            chromaShift = 1;
        }
        uint8_t* out = dst.data[0] + static_cast<ptrdiff_t>(y) * dst.linesize[0];
        for (int x = 0; x < w; x += 2, out += 4) {
            const int cx = x >> chromaShift;
            out[0] = luma[x];
            out[1] = cb[cx];
            out[2] = x + 1 < w ? luma[x + 1] : luma[x];
            out[3] = cr[cx];
        }
    }
}

FrameType frameTypeOf(AVPictureType t) {
    switch (t) {
        case AV_PICTURE_TYPE_I:
            return I_PICTURE;
        case AV_PICTURE_TYPE_P:
            return P_PICTURE;
        case AV_PICTURE_TYPE_B:
            return B_PICTURE;
        default:
            return VIDEO_FRAME;
    }
}

}  // namespace

// A frame like `like` in `format`, its planes in one pooled buffer, each row aligned for SIMD.
SharedAvFrame PictureNormaliser::NewPicture(const AVFrame& like, AVPixelFormat format) {
    SharedAvFrame f = MakeSharedAvFrame();
    if (!f) return nullptr;
    f->format = format;
    f->width = like.width;
    f->height = like.height;
    if (av_image_fill_linesizes(f->linesize, format, like.width) < 0) return nullptr;
    ptrdiff_t pitches[4] = {};
    for (int i = 0; i < 4; ++i) {
        f->linesize[i] = FFALIGN(f->linesize[i], static_cast<int>(kKitAlignment));
        pitches[i] = f->linesize[i];
    }
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, like.height, pitches) < 0) return nullptr;
    size_t offsets[4] = {};
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        offsets[i] = total;
        total += FFALIGN(sizes[i], kKitAlignment);
    }
    // Slack after the last plane for kernels that read a whole vector at a row's end.
    f->buf[0] = m_pictures.Get(total + kKitAlignment);
    if (!f->buf[0]) return nullptr;
    for (int i = 0; i < 4 && sizes[i] > 0; ++i) f->data[i] = f->buf[0]->data + offsets[i];
    f->extended_data = f->data;
    if (av_frame_copy_props(f.get(), &like) < 0) return nullptr;
    return f;
}

SharedAvFrame PictureNormaliser::Convert(const AVFrame& src, AVPixelFormat to) {
    SharedAvFrame dst = NewPicture(src, to);
    if (!dst) return nullptr;
    m_sws.reset(sws_getCachedContext(m_sws.release(), src.width, src.height,
                                     static_cast<AVPixelFormat>(src.format), dst->width, dst->height, to,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m_sws || sws_scale_frame(m_sws.get(), dst.get(), &src) < 0) return nullptr;
    return dst;
}

ColorFormat PictureNormaliser::FormatFor(AVPixelFormat decoded) const {
    if (m_output == Output::PackedYuy2) return YUY2;
    const PassingLayout* l = findPassing(kPlanarPassing, decoded);
    return l ? l->format : YUV420;
}

SharedAvFrame PictureNormaliser::Normalise(SharedAvFrame frame, bool toRgb32, ColorFormat& format) {
    format = FormatFor(static_cast<AVPixelFormat>(frame->format));
    if (m_output == Output::Planar) {
        // A full-range picture stays full range: the colour conversion is told so.
        m_bFullRange = isFullRange(*frame);
        if (findPassing(kPlanarPassing, frame->format)) return frame;
        return Convert(*frame, m_bFullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P);
    }
    m_bFullRange = false;
    if (const PassingLayout* l = toRgb32 ? findPassing(kStraightToRgb32, frame->format) : nullptr) {
        format = l->format;
        return frame;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!packsExactly(d)) return Convert(*frame, AV_PIX_FMT_YUYV422);
    SharedAvFrame packed = NewPicture(*frame, AV_PIX_FMT_YUYV422);
    if (packed) packYuy2(*frame, *d, *packed);
    return packed;
}

Status PictureNormaliser::Describe(AVFrame* decoded, VideoData& picture, bool toRgb32) {
    SharedAvFrame frame = MakeSharedAvFrame();
    if (!frame) return UMC_ERR_ALLOC;
    av_frame_move_ref(frame.get(), decoded);
    if (frame->width <= 0 || frame->height <= 0) return UMC_ERR_FAILED;
    ColorFormat format = NONE;
    frame = Normalise(std::move(frame), toRgb32, format);
    if (!frame) return UMC_ERR_ALLOC;
    Status st = picture.Init(frame->width, frame->height, format);
    if (st != UMC_OK) return st;
    // A negative line step (bottom-up picture) has no place in the kit's plane description.
    for (int i = 0; i < picture.GetNumPlanes(); ++i)
        if (!frame->data[i] || frame->linesize[i] <= 0) return UMC_ERR_FAILED;
    const size_t firstPlaneSize =
        static_cast<size_t>(frame->linesize[0]) * static_cast<size_t>(frame->height);
    picture.SetBufferPointer(frame->data[0], firstPlaneSize, frame);
    picture.SetDataSize(firstPlaneSize);
    for (int i = 0; i < picture.GetNumPlanes(); ++i) {
        picture.SetPlanePointer(frame->data[i], i);
        picture.SetPlanePitch(static_cast<size_t>(frame->linesize[i]), i);
    }
    picture.SetFrameType(frameTypeOf(frame->pict_type));
    const AVRational sar = frame->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0)
        picture.SetAspectRatio(sar.num, sar.den);
    else
        picture.SetAspectRatio(1, 1);
    picture.SetInterlaced(frame->interlaced_frame != 0);
    return UMC_OK;
}

}  // namespace UMC
