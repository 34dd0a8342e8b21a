// Motion-JPEG, YUY2 and PCM test streams: pictures with and without APP0 and DHT that decode,
// YUY2 frames of the test picture, and the interleaved 16-bit test tone.
#include <gtest/gtest.h>

#include <algorithm>

#include "MjpegEncoder.h"
#include "PcmGenerator.h"
#include "TestPattern.h"
#include "Yuy2Picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace streamgen {
namespace {

// Markers of the segments before the first SOS.
std::vector<uint8_t> HeaderMarkers(const std::vector<uint8_t>& j) {
    // Parsing starts at offset 2, just past the SOI marker FF D8. Each pass needs four bytes: the
    // marker and its 16-bit big-endian length. The walk stops at SOS (FF DA), at a byte that is
    // not FF, or when fewer than four bytes remain. A truncated picture therefore yields only the
    // markers read so far.
    std::vector<uint8_t> markers;
    size_t pos = 2;
    while (pos + 4 <= j.size() && j[pos] == 0xFF && j[pos + 1] != 0xDA) {
        markers.push_back(j[pos + 1]);
        // The segment length counts its own two length bytes but not the marker, so the step is 2
        // + length. For example, a DQT with length 0x0043 (67) moves pos on by 69.
        pos += 2 + (size_t(j[pos + 2]) << 8 | j[pos + 3]);
    }
    return markers;
}

// With AV_EF_EXPLODE, any bitstream error the decoder detects fails the decode instead of being
// concealed. A picture counts as decoded only if one frame comes out 64 pixels wide, the width the
// encoder test uses.
bool Decodes(const std::vector<uint8_t>& picture) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ctx->err_recognition = AV_EF_EXPLODE;
    bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
    // The packet points straight at the picture's bytes and is not reference-counted; picture must
    // outlive the send.
    packet->data = const_cast<uint8_t*>(picture.data());
    packet->size = static_cast<int>(picture.size());
    // The && chain stops at the first failing step, and all three handles are freed below whatever
    // the outcome.
    ok = ok && avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
         frame->width == 64;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return ok;
}

// All four combinations of APP0 and DHT are built. A two-picture stream must be exactly twice one
// picture, so the pictures come out the same size and are simply concatenated.
TEST(MjpegEncoderTest, PicturesWithAndWithoutApp0AndDht) {
    for (bool app0 : {true, false}) {
        for (bool dht : {true, false}) {
            MjpegEncoder encoder({.width = 64, .height = 48, .app0 = app0, .dht = dht});
            const auto stream = encoder.encodeStream(2);
            ASSERT_FALSE(stream.empty()) << encoder.error();
            const auto one = encoder.encode();
            ASSERT_EQ(stream.size(), 2 * one.size());
            EXPECT_EQ(one[0], 0xFF);
            EXPECT_EQ(one[1], 0xD8);
            EXPECT_EQ(one[one.size() - 2], 0xFF);
            EXPECT_EQ(one.back(), 0xD9);
            const auto markers = HeaderMarkers(one);
            const auto has = [&](uint8_t m) {
                return std::find(markers.begin(), markers.end(), m) != markers.end();
            };
            // E0 is APP0, C4 is DHT, DB is DQT and C0 is SOF0. DQT and a baseline frame header are
            // needed whatever the options.
            EXPECT_EQ(has(0xE0), app0);
            EXPECT_EQ(has(0xC4), dht);
            EXPECT_TRUE(has(0xDB) && has(0xC0));
            // Only pictures that carry their own Huffman tables are handed to the decoder.
            if (dht) {
                EXPECT_TRUE(Decodes(one)) << "app0 " << app0;
            }
        }
    }
}

// YUY2 uses two bytes per pixel, so 16x8 over 3 frames is 16*8*2*3 = 768 bytes, or 256 per frame.
// Bytes follow the order Y0 Cb Y1 Cr, so the first pixel's Y, Cb and Cr sit at offsets 0, 1 and 3.
TEST(Yuy2PictureTest, FramesOfTheTestPicture) {
    const auto frames = MakeYuy2Frames(16, 8, 3);
    ASSERT_EQ(frames.size(), 16u * 8 * 2 * 3);
    const YCbCr white = TestPicture::pixel(0, 0, 16, 8);
    EXPECT_EQ(frames[0], white.y);
    EXPECT_EQ(frames[1], white.cb);
    EXPECT_EQ(frames[3], white.cr);
    // Frame 0 must equal frame 2 (offset 512), so every frame repeats the same test picture.
    EXPECT_TRUE(std::equal(frames.begin(), frames.begin() + 256, frames.begin() + 512));
    // An odd width is refused with an empty result, since YUY2 stores pixels in pairs.
    EXPECT_TRUE(MakeYuy2Frames(15, 8, 1).empty());
}

TEST(PcmGeneratorTest, InterleavedLittleEndianToneThatContinues) {
    const TestTone tone(48000);
    for (int channels : {1, 2}) {
        PcmGenerator pcm(48000, channels);
        // The tone must continue across calls: the five samples of the second call are samples 10
        // to 14, not a restart at 0.
        auto bytes = pcm.next(10);
        const auto more = pcm.next(5);
        bytes.insert(bytes.end(), more.begin(), more.end());
        ASSERT_EQ(bytes.size(), 15u * channels * 2);
        for (int n = 0; n < 15; ++n)
            for (int ch = 0; ch < channels; ++ch) {
                // Interleaved 16-bit little-endian: sample n of channel ch starts at (n*channels +
                // ch)*2. For stereo n=3, ch=1 that is (3*2+1)*2 = 14, low byte first.
                const size_t at = (size_t(n) * channels + ch) * 2;
                EXPECT_EQ(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8), tone.sample(n, ch));
            }
    }
}

}  // namespace
}  // namespace streamgen
