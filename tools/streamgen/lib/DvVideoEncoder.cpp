// The test picture through libavcodec's "dvvideo" encoder.
#include "DvVideoEncoder.h"

#include "AvCodecHandles.h"
#include "TestPattern.h"

namespace streamgen {

// Encodes the test picture into one whole DIF frame, which the generator copies into every frame.
// On any failure it returns an empty vector with *error set.
std::vector<uint8_t> DvVideoEncoder::encodeTestPicture(DvSystem system, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return std::vector<uint8_t>{};
    };
    const bool is625 = system == DvSystem::System625_50;
    AvEncoder codec;
    if (!codec.allocate(AV_CODEC_ID_DVVIDEO, "DV", error)) return {};
    AVCodecContext* ctx = codec.context.get();
    ctx->width = 720;
    ctx->height = is625 ? 576 : 480;
    // 625/50 uses 4:2:0 chroma and 525/60 uses 4:1:1.
    ctx->pix_fmt = is625 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    ctx->time_base = is625 ? AVRational{1, 25} : AVRational{1001, 30000};
    ctx->thread_count = 1;
    if (!codec.open("the DV encoder refused the picture format", error) || !codec.allocatePicture(error))
        return {};

    AVFrame* frame = codec.frame.get();
    const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    TestPicture::fillPlanar(frame->data, strides, frame->width, frame->height, is625 ? 1 : 2, is625 ? 1 : 0);
    frame->pts = 0;

    AVPacket* packet = codec.packet.get();
    // One frame is sent and one packet taken back, with no flush.
    if (avcodec_send_frame(ctx, frame) < 0 || avcodec_receive_packet(ctx, packet) < 0)
        return fail("the DV encoder failed");
    // The size is checked because the generator overwrites control and audio blocks at DvLayout
    // offsets, and nextFrame copies the whole vector into a buffer of frameSize() bytes.
    if (static_cast<size_t>(packet->size) != DvLayout::frameSize(system))
        return fail("the DV encoder wrote a frame of an unexpected size");
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

}  // namespace streamgen
