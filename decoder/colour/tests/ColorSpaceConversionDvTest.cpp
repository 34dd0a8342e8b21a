// A DV frame of the stream generator, decoded by libavcodec and converted to RGB32, against
// FFmpeg's own BT.601 studio-range conversion of the same decoded frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

#include "AvCodecHandles.h"
#include "ColorSpaceConversion.h"
#include "DvVideoEncoder.h"

using namespace UMC;

namespace {

// The decoded picture of one DIF frame; null when libavcodec cannot decode it.
streamgen::AvFramePtr decodeDvFrame(const std::vector<uint8_t>& frame) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return nullptr;
    streamgen::AvCodecContextPtr context(avcodec_alloc_context3(codec));
    streamgen::AvPacketPtr packet(av_packet_alloc());
    streamgen::AvFramePtr picture(av_frame_alloc());
    if (!context || !packet || !picture || avcodec_open2(context.get(), codec, nullptr) < 0 ||
        av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0)
        return nullptr;
    std::memcpy(packet->data, frame.data(), frame.size());
    if (avcodec_send_packet(context.get(), packet.get()) < 0 ||
        avcodec_send_packet(context.get(), nullptr) < 0 ||
        avcodec_receive_frame(context.get(), picture.get()) < 0)
        return nullptr;
    return picture;
}

// FFmpeg's conversion: BT.601, studio range, to B, G, R, X.
std::vector<uint8_t> ffmpegBgr0(const AVFrame& f) {
    SwsContext* sws = sws_getContext(f.width, f.height, AVPixelFormat(f.format), f.width, f.height,
                                     AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> out(size_t(f.width) * size_t(f.height) * 4);
    uint8_t* dst[4] = {out.data()};
    int dstStride[4] = {f.width * 4};
    sws_scale(sws, f.data, f.linesize, 0, f.height, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

// The decoded frame as the kit's picture, planes borrowed from the frame.
VideoData pictureOf(const AVFrame& f, ColorFormat format) {
    VideoData v;
    EXPECT_EQ(v.Init(f.width, f.height, format), UMC_OK);
    for (int i = 0; i < 3; ++i) {
        v.SetPlanePointer(f.data[i], i);
        v.SetPlanePitch(size_t(f.linesize[i]), i);
    }
    return v;
}

double psnrOfBgr(const std::vector<uint8_t>& a, const uint8_t* b, size_t pixels) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t k = 0; k < 3; ++k) {
            const double d = double(a[4 * i + k]) - double(b[4 * i + k]);
            sum += d * d;
        }
    const double mse = sum / double(pixels * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// 625/50 DV decodes to 4:2:0, the layout the player converts to RGB32.
TEST(ColorSpaceConversionDv, Rgb32OfADecodedDvFrameMatchesFfmpegsBt601Conversion) {
    std::string error;
    std::vector<uint8_t> frame =
        streamgen::DvVideoEncoder::encodeTestPicture(streamgen::DvSystem::System625_50, &error);
    ASSERT_FALSE(frame.empty()) << error;
    streamgen::AvFramePtr decoded = decodeDvFrame(frame);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->format, AV_PIX_FMT_YUV420P);

    ColorSpaceConversion csc;
    VideoData in = pictureOf(*decoded, YUV420);
    VideoData rgb;
    ASSERT_EQ(rgb.Init(decoded->width, decoded->height, RGB32), UMC_OK);
    ASSERT_EQ(rgb.Alloc(), UMC_OK);
    ASSERT_EQ(csc.GetFrame(&in, &rgb, kMatrixBT601), UMC_OK);
    ASSERT_EQ(rgb.GetPlanePitch(0), size_t(decoded->width) * 4);

    const double psnr = psnrOfBgr(ffmpegBgr0(*decoded), rgb.GetPlanePointer(0),
                                  size_t(decoded->width) * size_t(decoded->height));
    EXPECT_GE(psnr, 40.0) << "dB";
}
