// Pictures captured without their Huffman tables and JFIF segment decode, once stored, exactly
// like the encoder's complete pictures.
#include <gtest/gtest.h>

#include "JpegFrameScanner.h"
#include "MjpegEncoder.h"
#include "MjpegFrameFixup.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace capture::test {
namespace {

// The decoded planes, or empty when the decoder refused the picture.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& picture) {
    // AV_EF_EXPLODE makes the decoder fail on damaged data instead of concealing it, so a picture
    // that is not fully decodable gives empty output. Frame, packet and context are freed on every
    // path.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> out;
    ctx->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        // The packet points straight at the picture's bytes, which outlive the packet; the
        // const_cast is needed because AVPacket's data member is not const.
        packet->data = const_cast<uint8_t*>(picture.data());
        packet->size = static_cast<int>(picture.size());
        if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
            // Copies three planes row by row, leaving out the linesize padding; planes 1 and 2
            // take half the width, so a 64-wide picture gives 64 luma and 32 chroma bytes per row.
            for (int plane = 0; plane < 3; ++plane) {
                const int width = plane ? frame->width / 2 : frame->width;
                for (int y = 0; y < frame->height; ++y) {
                    const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
                    out.insert(out.end(), row, row + width);
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

TEST(MjpegDecodeTest, StoredPictureDecodesLikeTheComplete) {
    // The encoder's picture is complete, with its own APP0 and full DHT, and serves as the
    // reference.
    streamgen::MjpegEncoder complete({.width = 64, .height = 32});
    const auto reference = complete.encode();
    ASSERT_FALSE(reference.empty()) << complete.error();
    const auto expected = Decode(reference);
    ASSERT_FALSE(expected.empty());

    // With both flags false, APP0 and DHT are removed: 18 + 420 = 438 bytes.
    const auto bare = streamgen::StripJpegSegments(reference, false, false);
    ASSERT_EQ(bare.size(), reference.size() - 438) << "the encoder wrote one APP0 and one full DHT";
    const auto frames = capture::FindJpegFrames(bare);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].hasApp0 || frames[0].hasDht);
    const auto stored = capture::MjpegStoredFrame(bare, frames[0]);
    std::vector<uint8_t> fixed;
    for (size_t i = 0; i < stored.count; ++i)
        fixed.insert(fixed.end(), stored.pieces[i].begin(), stored.pieces[i].end());
    // Once fixed up, the picture has its original length again and must decode to exactly the same
    // planes.
    EXPECT_EQ(fixed.size(), reference.size());
    EXPECT_EQ(Decode(fixed), expected);
}

}  // namespace
}  // namespace capture::test
