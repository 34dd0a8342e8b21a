// Motion-JPEG test pictures through libavcodec, and removal of APP0 / DHT segments (ITU-T T.81
// Annex B marker segments).
#include "MjpegEncoder.h"

#include "TestPattern.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace streamgen {

namespace {
constexpr uint8_t kSOI = 0xD8, kSOS = 0xDA, kAPP0 = 0xE0, kDHT = 0xC4;
}

struct MjpegEncoder::Codec {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Codec() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

MjpegEncoder::MjpegEncoder(const MjpegOptions& options)
    : m_Options(options), m_Codec(std::make_unique<Codec>()) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        m_Error = "libavcodec has no Motion-JPEG encoder";
        return;
    }
    Codec& c = *m_Codec;
    c.ctx = avcodec_alloc_context3(codec);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.ctx || !c.frame || !c.packet) {
        m_Error = "out of memory";
        return;
    }
    c.ctx->width = options.width;
    c.ctx->height = options.height;
    c.ctx->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c.ctx->time_base = AVRational{1, 30};
    c.ctx->sample_aspect_ratio = AVRational{1, 1};                  // makes the encoder write the JFIF APP0
    c.ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;  // no encoder comment segment
    c.ctx->global_quality = FF_QP2LAMBDA * options.qscale;
    c.ctx->thread_count = 1;
    // The standard tables, so a picture stripped of its DHT decodes with them again.
    av_opt_set(c.ctx->priv_data, "huffman", "default", 0);
    if (avcodec_open2(c.ctx, codec, nullptr) < 0) {
        m_Error = "the Motion-JPEG encoder refused the picture format";
        return;
    }
    c.frame->format = c.ctx->pix_fmt;
    c.frame->width = options.width;
    c.frame->height = options.height;
    if (av_frame_get_buffer(c.frame, 0) < 0) {
        m_Error = "out of memory";
        return;
    }
    const int strides[3] = {c.frame->linesize[0], c.frame->linesize[1], c.frame->linesize[2]};
    TestPicture::fillPlanar(c.frame->data, strides, options.width, options.height, 1, 0);
}

MjpegEncoder::~MjpegEncoder() = default;

std::vector<uint8_t> MjpegEncoder::encode() {
    if (!ok()) return {};
    Codec& c = *m_Codec;
    if (avcodec_send_frame(c.ctx, c.frame) < 0 || avcodec_receive_packet(c.ctx, c.packet) < 0) {
        m_Error = "the Motion-JPEG encoder failed";
        return {};
    }
    std::vector<uint8_t> picture(c.packet->data, c.packet->data + c.packet->size);
    av_packet_unref(c.packet);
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

std::vector<uint8_t> StripJpegSegments(std::span<const uint8_t> picture, bool keepApp0, bool keepDht) {
    if (picture.size() < 4 || picture[0] != 0xFF || picture[1] != kSOI) return {};
    std::vector<uint8_t> out(picture.begin(), picture.begin() + 2);
    size_t pos = 2;
    while (pos + 4 <= picture.size()) {
        if (picture[pos] != 0xFF) return {};
        const uint8_t marker = picture[pos + 1];
        if (marker == kSOS) {
            out.insert(out.end(), picture.begin() + static_cast<ptrdiff_t>(pos), picture.end());
            return out;
        }
        const size_t length = size_t(picture[pos + 2]) << 8 | picture[pos + 3];
        if (length < 2 || pos + 2 + length > picture.size()) return {};
        const bool drop = (marker == kAPP0 && !keepApp0) || (marker == kDHT && !keepDht);
        if (!drop)
            out.insert(out.end(), picture.begin() + static_cast<ptrdiff_t>(pos),
                       picture.begin() + static_cast<ptrdiff_t>(pos + 2 + length));
        pos += 2 + length;
    }
    return {};
}

}  // namespace streamgen
