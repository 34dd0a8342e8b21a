// A DV frame of the stream generator, decoded by libavcodec and converted to RGB32, against
// FFmpeg's own BT.601 studio-range conversion of the same decoded frame; and the same frame through
// the DV decoder with the colour conversion as its post-processing stage, as the player previews it.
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
#include "VideoDecoders.h"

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

namespace {

struct DvSystemCase {
    const char* name;
    streamgen::DvSystem system;
    AVPixelFormat decoded;
    double minPsnr;  // against FFmpeg's bilinear conversion, in dB
};
// The quarter-width 4:1:1 chroma is interpolated as FFmpeg's bilinear filter does it (49 dB); each
// sample repeated over its four pixels shifted the colour edges (33 dB).
const DvSystemCase kDvSystems[] = {
    {"System525_60", streamgen::DvSystem::System525_60, AV_PIX_FMT_YUV411P, 45.0},
    {"System625_50", streamgen::DvSystem::System625_50, AV_PIX_FMT_YUV420P, 40.0},
};

// The DV decoder's picture: through `stage` into `out` when given, else the decoder's own.
Status decodeThroughTheDecoder(std::vector<uint8_t>& frame, BaseCodec* stage, VideoData& out) {
    DVVideoDecoder decoder;
    VideoDecoderParams params;
    params.m_info.CodingType = DIGITAL_VIDEO_SD;
    params.m_pPostProcessing = stage;
    if (Status st = decoder.Init(&params); st != UMC_OK) return st;
    MediaData in;
    in.SetBufferPointer(frame.data(), frame.size());
    in.SetDataSize(frame.size());
    return decoder.GetFrame(&in, &out, kMatrixUnspecified);
}

class ColorSpaceConversionDvPreview : public testing::TestWithParam<DvSystemCase> {};

// The preview's RGB32 picture of both systems (4:1:1 and 4:2:0) is near FFmpeg's, and equals the
// conversion of the YUY2 picture the DV decoder hands on by itself.
TEST_P(ColorSpaceConversionDvPreview, DecoderToRgb32MatchesFfmpegAndItsOwnYuy2Picture) {
    std::string error;
    std::vector<uint8_t> frame = streamgen::DvVideoEncoder::encodeTestPicture(GetParam().system, &error);
    ASSERT_FALSE(frame.empty()) << error;
    streamgen::AvFramePtr decoded = decodeDvFrame(frame);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->format, GetParam().decoded);
    const int width = decoded->width, height = decoded->height;

    ColorSpaceConversion csc;
    VideoData preview;
    ASSERT_EQ(preview.Init(width, height, RGB32), UMC_OK);
    ASSERT_EQ(preview.Alloc(), UMC_OK);
    ASSERT_EQ(decodeThroughTheDecoder(frame, &csc, preview), UMC_OK);
    ASSERT_EQ(preview.GetColorFormat(), RGB32);
    ASSERT_EQ(preview.GetPlanePitch(0), size_t(width) * 4);
    EXPECT_GE(psnrOfBgr(ffmpegBgr0(*decoded), preview.GetPlanePointer(0), size_t(width) * size_t(height)),
              GetParam().minPsnr)
        << "dB";

    VideoData yuy2;
    ASSERT_EQ(decodeThroughTheDecoder(frame, nullptr, yuy2), UMC_OK);
    ASSERT_EQ(yuy2.GetColorFormat(), YUY2);
    VideoData viaYuy2;
    ASSERT_EQ(viaYuy2.Init(width, height, RGB32), UMC_OK);
    ASSERT_EQ(viaYuy2.Alloc(), UMC_OK);
    ASSERT_EQ(csc.GetFrame(&yuy2, &viaYuy2, kMatrixBT601), UMC_OK);
    const size_t bytes = size_t(width) * 4 * size_t(height);
    EXPECT_EQ(0, std::memcmp(preview.GetPlanePointer(0), viaYuy2.GetPlanePointer(0), bytes));
}

INSTANTIATE_TEST_SUITE_P(Systems, ColorSpaceConversionDvPreview, testing::ValuesIn(kDvSystems),
                         [](const testing::TestParamInfo<DvSystemCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
