// Motion-JPEG test pictures through libavcodec, and removal of APP0 / DHT segments (ITU-T T.81
// Annex B marker segments).
#include "MjpegEncoder.h"

#include "AvCodecHandles.h"
#include "TestPattern.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace streamgen {

namespace {
constexpr uint8_t kSOI = 0xD8, kSOS = 0xDA, kAPP0 = 0xE0, kDHT = 0xC4;
}

struct MjpegEncoder::Codec : AvEncoder {};

MjpegEncoder::MjpegEncoder(const MjpegOptions& options)
    : m_Options(options), m_Codec(std::make_unique<Codec>()) {
    AvEncoder& c = *m_Codec;
    if (!c.allocate(AV_CODEC_ID_MJPEG, "Motion-JPEG", &m_Error)) return;
    AVCodecContext* ctx = c.context.get();
    ctx->width = options.width;
    ctx->height = options.height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ422P;
    ctx->time_base = AVRational{1, 30};
    ctx->sample_aspect_ratio = AVRational{1, 1};                  // makes the encoder write the JFIF APP0
    ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;  // no encoder comment segment
    ctx->global_quality = FF_QP2LAMBDA * options.qscale;
    ctx->thread_count = 1;
    // The standard tables, so a picture stripped of its DHT decodes with them again.
    av_opt_set(ctx->priv_data, "huffman", "default", 0);
    if (!c.open("the Motion-JPEG encoder refused the picture format", &m_Error) ||
        !c.allocatePicture(&m_Error))
        return;
    AVFrame* f = c.frame.get();
    const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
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
    std::vector<uint8_t> picture(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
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
