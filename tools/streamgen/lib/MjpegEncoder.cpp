// Motion-JPEG test pictures through libavcodec, and removal of APP0 / DHT segments (ITU-T T.81
// Annex B marker segments).
#include "MjpegEncoder.h"

#include "AvCodecHandles.h"
#include "JpegSegment.h"
#include "TestPattern.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace streamgen {

// Codec is only named in the header, so the header needs no libavcodec include; here it is simply
// an AvEncoder.
struct MjpegEncoder::Codec : AvEncoder {};

MjpegEncoder::MjpegEncoder(const MjpegOptions& options)
    : m_Options(options), m_Codec(std::make_unique<Codec>()) {
    AvEncoder& c = *m_Codec;
    // Each setup step returns early on failure with m_Error set, so ok() is false and encode()
    // returns empty without touching the codec.
    if (!c.allocate(AV_CODEC_ID_MJPEG, "Motion-JPEG", &m_Error)) return;
    AVCodecContext* ctx = c.context.get();
    ctx->width = options.width;
    ctx->height = options.height;
    // Full-range 4:2:2 planes, which is why fillPlanar below is called with chroma shifts 1 and 0.
    ctx->pix_fmt = AV_PIX_FMT_YUVJ422P;
    ctx->time_base = AVRational{1, 30};
    ctx->sample_aspect_ratio = AVRational{1, 1};                  // makes the encoder write the JFIF APP0
    ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;  // no encoder comment segment
    // With AV_CODEC_FLAG_QSCALE the quantiser is fixed: qscale 4 becomes a lambda of 4 x
    // FF_QP2LAMBDA for every picture.
    ctx->global_quality = FF_QP2LAMBDA * options.qscale;
    ctx->thread_count = 1;
    // The standard tables, so a picture stripped of its DHT decodes with them again.
    av_opt_set(ctx->priv_data, "huffman", "default", 0);
    if (!c.open("the Motion-JPEG encoder refused the picture format", &m_Error) ||
        !c.allocatePicture(&m_Error))
        return;
    AVFrame* f = c.frame.get();
    const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
    // The frame is filled once here and sent again on each encode(), so every picture of a stream
    // shows the same content.
    TestPicture::fillPlanar(f->data, strides, options.width, options.height, 1, 0);
}

MjpegEncoder::~MjpegEncoder() = default;

std::vector<uint8_t> MjpegEncoder::encode() {
    if (!ok()) return {};
    AVPacket* packet = m_Codec->packet.get();
    if (avcodec_send_frame(m_Codec->context.get(), m_Codec->frame.get()) < 0 ||
        avcodec_receive_packet(m_Codec->context.get(), packet) < 0) {
        m_Error = "the Motion-JPEG encoder failed";
        return {};
    }
    // The bytes are copied out before av_packet_unref releases the packet's buffer.
    std::vector<uint8_t> picture(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
    // Nothing is removed, so the parse is skipped.
    if (m_Options.app0 && m_Options.dht) return picture;
    return StripJpegSegments(picture, m_Options.app0, m_Options.dht);
}

std::vector<uint8_t> MjpegEncoder::encodeStream(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const auto picture = encode();
        if (picture.empty()) return {};
        out.insert(out.end(), picture.begin(), picture.end());
    }
    return out;
}

// The walker reports each marker segment to keep; those before SOS are copied unless dropped. The
// two SOI bytes are then put in front, and everything from the SOS offset to the end (scan data,
// EOI) is appended unchanged.
std::vector<uint8_t> StripJpegSegments(std::span<const uint8_t> picture, bool keepApp0, bool keepDht) {
    constexpr size_t kSoiSize = 2;
    std::vector<uint8_t> out;
    bool beforeScan = true;
    auto keep = [&](const fmt::JpegMarkerSegment& segment) {
        // From SOS on nothing is copied here; those bytes come from the tail copy after the walk.
        if (segment.marker == fmt::kJpegSOS) beforeScan = false;
        const bool drop =
            (segment.marker == fmt::kJpegAPP0 && !keepApp0) || (segment.marker == fmt::kJpegDHT && !keepDht);
        if (beforeScan && !drop) {
            const auto bytes = picture.subspan(segment.offset, segment.size);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    };
    fmt::JpegImage image;
    // A parse error, or a picture with no SOS, gives an empty result.
    if (fmt::WalkJpegImage(picture, image, keep) != fmt::ParseStatus::Ok || !image.hasSos) return {};
    out.insert(out.begin(), picture.begin(), picture.begin() + kSoiSize);
    out.insert(out.end(), picture.begin() + static_cast<ptrdiff_t>(image.sosOffset), picture.end());
    return out;
}

}  // namespace streamgen
