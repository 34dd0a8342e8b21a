// The test picture through libavcodec's "dvvideo" encoder.
#include "DvVideoEncoder.h"

#include "TestPattern.h"
#include "TsCodecHandles.h"

namespace streamgen {

std::vector<uint8_t> DvVideoEncoder::encodeTestPicture(DvSystem system, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return std::vector<uint8_t>{};
    };
    const bool is625 = system == DvSystem::System625_50;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return fail("libavcodec has no DV encoder");
    AvCodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return fail("out of memory");
    ctx->width = 720;
    ctx->height = is625 ? 576 : 480;
    ctx->pix_fmt = is625 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    ctx->time_base = is625 ? AVRational{1, 25} : AVRational{1001, 30000};
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return fail("the DV encoder refused the picture format");

    AvFramePtr frame(av_frame_alloc());
    if (!frame) return fail("out of memory");
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return fail("out of memory");
    const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    TestPicture::fillPlanar(frame->data, strides, frame->width, frame->height, is625 ? 1 : 2, is625 ? 1 : 0);
    frame->pts = 0;

    AvPacketPtr packet(av_packet_alloc());
    if (!packet) return fail("out of memory");
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        return fail("the DV encoder failed");
    if (static_cast<size_t>(packet->size) != DvLayout::frameSize(system))
        return fail("the DV encoder wrote a frame of an unexpected size");
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

}  // namespace streamgen
