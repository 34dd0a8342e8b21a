#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>

#include "AudioDecoders.h"
#include "CodecFixtures.h"
#include "DvStreamGenerator.h"
#include "MjpegEncoder.h"
#include "TsVideoEncoder.h"
#include "VideoDecoders.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

using namespace UMC;
using codectest::InputOf;
using codectest::PlaneBytes;
using codectest::RecordingStage;
using codectest::ReferenceDecode;

namespace {

struct DecodedPicture {
    double time;
    FrameType type;
    std::vector<std::vector<uint8_t>> planes;
};

DecodedPicture Capture(const VideoData& v) {
    DecodedPicture d{v.GetTime(), v.GetFrameType(), {}};
    for (int i = 0; i < v.GetNumPlanes(); ++i) {
        const VideoData::Plane& p = v.GetPlane(i);
        d.planes.push_back(PlaneBytes(p.pPlane, p.nPitch, p.nWidth, p.nHeight));
    }
    return d;
}

std::vector<std::vector<uint8_t>> PlanesOf(const AVFrame& f) {
    int cw = 0, ch = 0;
    av_pix_fmt_get_chroma_sub_sample(static_cast<AVPixelFormat>(f.format), &cw, &ch);
    std::vector<std::vector<uint8_t>> planes;
    for (int i = 0; i < 3; ++i) {
        const int w = i ? AV_CEIL_RSHIFT(f.width, cw) : f.width;
        const int h = i ? AV_CEIL_RSHIFT(f.height, ch) : f.height;
        planes.push_back(PlaneBytes(f.data[i], static_cast<size_t>(f.linesize[i]), w, h));
    }
    return planes;
}

// Feeds each packet once (again while the decoder says call again), then drains.
std::vector<DecodedPicture> DecodeAll(AvVideoDecoder& dec, std::vector<std::vector<uint8_t>>& packets,
                                      const std::vector<double>& times) {
    std::vector<DecodedPicture> out;
    VideoData picture;
    for (size_t i = 0; i < packets.size(); ++i) {
        MediaData in = InputOf(packets[i], times[i]);
        for (;;) {
            Status st = dec.GetFrame(&in, &picture, kMatrixUnspecified);
            if (st == UMC_OK)
                out.push_back(Capture(picture));
            else if (st != UMC_ERR_CALL_AGAIN) {
                EXPECT_EQ(st, UMC_ERR_NOT_ENOUGH_DATA);
                break;
            }
        }
        EXPECT_EQ(in.GetDataSize(), 0u);
    }
    Status st;
    while ((st = dec.GetFrame(nullptr, &picture, kMatrixUnspecified)) == UMC_OK)
        out.push_back(Capture(picture));
    EXPECT_EQ(st, UMC_ERR_END_OF_STREAM);
    return out;
}

// ---- DV ----

struct DvCase {
    const char* name;
    fmt::DvSystem system;
    int width;
    int height;
    double frameRate;
    ColorFormat planar;  // libavcodec's layout of the system
};

const DvCase kDvCases[] = {
    {"System525_60", fmt::DvSystem::System525_60, 720, 480, 30000.0 / 1001.0, YUV411},
    {"System625_50", fmt::DvSystem::System625_50, 720, 576, 25.0, YUV420},
};

class DVVideoDecoder : public testing::TestWithParam<DvCase> {
protected:
    void SetUp() override {
        streamgen::DvStreamOptions o;
        o.system = GetParam().system;
        o.frames = 1;
        std::string error;
        streamgen::DvStreamGenerator gen(o, &error);
        ASSERT_TRUE(gen.valid()) << error;
        m_frame.resize(gen.frameSize());
        gen.nextFrame(m_frame);
    }
    static Status InitWithStage(UMC::DVVideoDecoder& dec, BaseCodec& stage) {
        VideoDecoderParams params;
        params.m_info.CodingType = DIGITAL_VIDEO_SD;
        params.m_pPostProcessing = &stage;
        return dec.Init(&params);
    }
    std::vector<uint8_t> m_frame;
};

TEST_P(DVVideoDecoder, FrameDecodesToItsSizeInYuy2WithLibavcodecsSamplesAndItsTime) {
    const DvCase& c = GetParam();
    UMC::DVVideoDecoder dec;
    VideoDecoderParams params;
    params.m_info.CodingType = DIGITAL_VIDEO_SD;
    MediaData first = InputOf(m_frame);
    params.m_pData = &first;
    ASSERT_EQ(dec.Init(&params), UMC_OK);
    VideoDecoderParams info;
    ASSERT_EQ(dec.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info.m_info.Width, c.width);  // known from the first data, before any GetFrame
    EXPECT_EQ(info.m_info.Height, c.height);
    EXPECT_NEAR(info.m_info.FrameRate, c.frameRate, 1e-9);
    EXPECT_EQ(info.m_info.ColorFormat, YUY2);

    MediaData in = InputOf(m_frame, 12.5);
    VideoData out;
    ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(in.GetDataSize(), 0u);
    EXPECT_EQ(out.GetWidth(), c.width);
    EXPECT_EQ(out.GetHeight(), c.height);
    EXPECT_EQ(out.GetColorFormat(), YUY2);
    EXPECT_EQ(out.GetTime(), 12.5);

    // libavcodec's own picture: 4:2:0 chroma repeated over the lines it covers; 4:1:1 chroma
    // interpolated to one sample per pixel pair, three quarters of its own and a quarter of the
    // neighbour on the pair's side.
    auto ref = ReferenceDecode(AV_CODEC_ID_DVVIDEO, {m_frame});
    ASSERT_EQ(ref.size(), 1u);
    const AVFrame& f = *ref[0];
    int cw = 0, ch = 0;
    av_pix_fmt_get_chroma_sub_sample(static_cast<AVPixelFormat>(f.format), &cw, &ch);
    auto chromaOf = [&](const uint8_t* row, int x) {
        if (cw == 1) return row[x >> 1];
        const int i = x >> 2, last = (f.width - 1) >> 2;
        const int side = x % 4 < 2 ? std::max(i - 1, 0) : std::min(i + 1, last);
        return uint8_t((3 * row[i] + row[side] + 2) >> 2);
    };
    std::vector<uint8_t> expected;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; x += 2) {
            const uint8_t* cb = f.data[1] + (y >> ch) * f.linesize[1];
            const uint8_t* cr = f.data[2] + (y >> ch) * f.linesize[2];
            const uint8_t* luma = f.data[0] + y * f.linesize[0];
            expected.insert(expected.end(), {luma[x], chromaOf(cb, x), luma[x + 1], chromaOf(cr, x)});
        }
    const VideoData::Plane& p = out.GetPlane(0);
    EXPECT_EQ(PlaneBytes(p.pPlane, p.nPitch, p.nWidth, p.nHeight), expected);

    // The next frame comes without a time: one frame period later.
    in = InputOf(m_frame);
    ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_NEAR(out.GetTime(), 12.5 + 1.0 / c.frameRate, 1e-6);
}

TEST_P(DVVideoDecoder, HandsThePictureOnWithTheBt601HintAndSkipsNothing) {
    UMC::DVVideoDecoder dec;
    RecordingStage stage;
    ASSERT_EQ(InitWithStage(dec, stage), UMC_OK);
    EXPECT_EQ(dec.SkipVideoFrame(1), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(dec.ResetSkipCount(), UMC_ERR_NOT_IMPLEMENTED);
    MediaData in = InputOf(m_frame, 3.0);
    VideoData out;
    stage.m_result = UMC_ERR_INVALID_PARAMS;
    EXPECT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_ERR_INVALID_PARAMS);  // the stage's status
    EXPECT_EQ(stage.m_hints, std::vector<int32_t>{kMatrixBT601});
    EXPECT_EQ(stage.m_picture.GetColorFormat(), YUY2);
    EXPECT_EQ(out.GetTime(), 3.0);
    EXPECT_EQ(dec.GetNumOfSkippedFrames(), 0u);
}

// A stage that is to fill an RGB32 picture gets libavcodec's planar picture by reference, not a
// YUY2 one made of it; the decoder still states YUY2 as its output.
TEST_P(DVVideoDecoder, AStageFillingRgb32GetsThePlanarPicture) {
    const DvCase& c = GetParam();
    UMC::DVVideoDecoder dec;
    RecordingStage stage;
    ASSERT_EQ(InitWithStage(dec, stage), UMC_OK);
    for (ColorFormat target : {RGB32, YUY2, NONE}) {
        MediaData in = InputOf(m_frame, 3.0);
        VideoData out;
        if (target != NONE) {
            ASSERT_EQ(out.Init(c.width, c.height, target), UMC_OK);
        }
        ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
        EXPECT_EQ(stage.m_picture.GetColorFormat(), target == RGB32 ? c.planar : YUY2) << target;
        EXPECT_EQ(stage.m_picture.GetWidth(), c.width);
        EXPECT_EQ(stage.m_picture.GetHeight(), c.height);
    }
    auto ref = ReferenceDecode(AV_CODEC_ID_DVVIDEO, {m_frame});
    ASSERT_EQ(ref.size(), 1u);
    MediaData in = InputOf(m_frame, 4.0);
    VideoData out;
    ASSERT_EQ(out.Init(c.width, c.height, RGB32), UMC_OK);
    ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    auto* frame = static_cast<const AVFrame*>(stage.m_picture.GetKeepAlive().get());
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stage.m_picture.GetPlanePointer(i), frame->data[i]);
    EXPECT_EQ(Capture(stage.m_picture).planes, PlanesOf(*ref[0]));
    VideoDecoderParams info;
    ASSERT_EQ(dec.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info.m_info.ColorFormat, YUY2);
}

INSTANTIATE_TEST_SUITE_P(Systems, DVVideoDecoder, testing::ValuesIn(kDvCases),
                         [](const testing::TestParamInfo<DvCase>& i) { return std::string(i.param.name); });

// ---- MPEG-2 ----

TEST(MPEG2VideoDecoderMatrix, SignalledMatrixElseThePictureHeightChoosesTheStudioRangeHint) {
    struct Case {
        AVColorSpace space;
        int height;
        int32_t hint;
    };
    const Case cases[] = {
        {AVCOL_SPC_UNSPECIFIED, 1080, kMatrixBT709Studio}, {AVCOL_SPC_UNSPECIFIED, 720, kMatrixBT709Studio},
        {AVCOL_SPC_UNSPECIFIED, 576, kMatrixBT601},        {AVCOL_SPC_UNSPECIFIED, 480, kMatrixBT601},
        {AVCOL_SPC_BT709, 480, kMatrixBT709Studio},        {AVCOL_SPC_SMPTE170M, 1080, kMatrixBT601},
        {AVCOL_SPC_BT470BG, 1080, kMatrixBT601},
    };
    for (const Case& c : cases) {
        AVFrame frame{};
        frame.colorspace = c.space;
        frame.height = c.height;
        EXPECT_EQ(AvVideoDecoder::StreamMatrixHint(frame), c.hint) << c.space << " " << c.height;
    }
}

class MPEG2VideoDecoder : public testing::Test {
protected:
    static constexpr int kGop = 12;
    void SetUp() override {
        std::string error;
        const streamgen::TsVideoPreset* preset = streamgen::FindTsVideoPreset("480i60");
        ASSERT_NE(preset, nullptr);
        streamgen::TsVideoEncoder enc(*preset, kGop, 2000000, &error);
        ASSERT_TRUE(enc.valid()) << error;
        std::vector<streamgen::TsEncodedPicture> pictures;
        for (int i = 0; i < kGop; ++i) ASSERT_TRUE(enc.encode(i, pictures));
        ASSERT_TRUE(enc.flush(pictures));
        m_rate = 30000.0 / 1001.0;
        for (auto& p : pictures) {
            m_packets.push_back(p.data);
            m_times.push_back(static_cast<double>(p.pts) / m_rate);
            m_display.push_back(p.pts);
        }
    }
    Status Init(UMC::MPEG2VideoDecoder& dec, BaseCodec* stage = nullptr, MediaData* first = nullptr) {
        VideoDecoderParams params;
        params.m_info.CodingType = MPEG2_VIDEO;
        params.m_pPostProcessing = stage;
        params.m_pData = first;
        return dec.Init(&params);
    }
    std::vector<std::vector<uint8_t>> m_packets;  // decode order
    std::vector<double> m_times;
    std::vector<int64_t> m_display;
    double m_rate = 0;
};

TEST_F(MPEG2VideoDecoder, GopComesOutInDisplayOrderWithTimesAndLibavcodecsPictures) {
    ASSERT_NE(m_display, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));  // B pictures reorder
    UMC::MPEG2VideoDecoder dec;
    ASSERT_EQ(Init(dec), UMC_OK);
    auto pictures = DecodeAll(dec, m_packets, m_times);
    auto ref = ReferenceDecode(AV_CODEC_ID_MPEG2VIDEO, m_packets);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kGop));
    ASSERT_EQ(ref.size(), pictures.size());
    EXPECT_EQ(pictures[0].type, I_PICTURE);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_NEAR(pictures[i].time, static_cast<double>(i) / m_rate, 1e-6) << i;
        EXPECT_EQ(pictures[i].planes, PlanesOf(*ref[i])) << i;
    }
}

TEST_F(MPEG2VideoDecoder, PicturesWithoutTimesFollowOneFramePeriodApart) {
    UMC::MPEG2VideoDecoder dec;
    ASSERT_EQ(Init(dec), UMC_OK);
    auto pictures = DecodeAll(dec, m_packets, std::vector<double>(m_packets.size(), kTimeUnknown));
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kGop));
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_NEAR(pictures[i].time, static_cast<double>(i) / m_rate, 1e-6);
}

TEST_F(MPEG2VideoDecoder, SkipDropsTheAskedPicturesAndResetSkipCountForgetsTheRest) {
    UMC::MPEG2VideoDecoder dec;
    ASSERT_EQ(Init(dec), UMC_OK);
    EXPECT_EQ(dec.SkipVideoFrame(2), UMC_OK);
    auto pictures = DecodeAll(dec, m_packets, m_times);
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kGop - 2));
    EXPECT_EQ(dec.GetNumOfSkippedFrames(), 2u);
    EXPECT_NEAR(pictures[0].time, 2.0 / m_rate, 1e-6);

    ASSERT_EQ(dec.Reset(), UMC_OK);
    EXPECT_EQ(dec.SkipVideoFrame(5), UMC_OK);
    EXPECT_EQ(dec.ResetSkipCount(), UMC_OK);
    EXPECT_EQ(DecodeAll(dec, m_packets, m_times).size(), static_cast<size_t>(kGop));
    EXPECT_EQ(dec.GetNumOfSkippedFrames(), 2u);
}

TEST_F(MPEG2VideoDecoder, PictureGoesToThePostProcessingByReferenceWithItsMatrixHint) {
    UMC::MPEG2VideoDecoder dec;
    RecordingStage stage;
    ASSERT_EQ(Init(dec, &stage), UMC_OK);
    VideoData out;
    int delivered = 0;
    for (size_t i = 0; i < m_packets.size() && !delivered; ++i) {
        MediaData in = InputOf(m_packets[i], m_times[i]);
        Status st;
        while ((st = dec.GetFrame(&in, &out, kMatrixUnspecified)) == UMC_ERR_CALL_AGAIN) {}
        delivered += st == UMC_OK;
    }
    ASSERT_EQ(delivered, 1);
    // A 480-line picture that signals no matrix is standard definition: BT.601.
    EXPECT_EQ(stage.m_hints, std::vector<int32_t>{kMatrixBT601});
    EXPECT_EQ(stage.m_picture.GetColorFormat(), YUV420);
    // The planes are the decoder's frame, held by the picture: nothing was copied.
    auto* frame = static_cast<const AVFrame*>(stage.m_picture.GetKeepAlive().get());
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stage.m_picture.GetPlanePointer(i), frame->data[i]);
    EXPECT_EQ(out.GetFrameType(), I_PICTURE);
}

TEST_F(MPEG2VideoDecoder, InfoComesFromTheFirstDataBeforeAnyPicture) {
    UMC::MPEG2VideoDecoder dec;
    MediaData first = InputOf(m_packets[0]);
    ASSERT_EQ(Init(dec, nullptr, &first), UMC_OK);
    VideoDecoderParams info;
    ASSERT_EQ(dec.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info.m_info.Width, 720);
    EXPECT_EQ(info.m_info.Height, 480);
    EXPECT_NEAR(info.m_info.FrameRate, m_rate, 1e-9);
    EXPECT_EQ(info.m_info.ColorFormat, YUV420);
    EXPECT_EQ(info.m_info.CodingType, MPEG2_VIDEO);
    EXPECT_EQ(dec.GetInfo(nullptr), UMC_ERR_NULL_PTR);
}

TEST(MJPEGVideoDecoder, FourTwoTwoPicturePassesAsYuv422WithLibavcodecsPlanes) {
    streamgen::MjpegEncoder enc(streamgen::MjpegOptions{});
    ASSERT_TRUE(enc.ok()) << enc.error();
    std::vector<uint8_t> jpeg = enc.encode();
    UMC::MJPEGVideoDecoder dec;
    VideoDecoderParams params;
    params.m_info.CodingType = MJPEG_VIDEO;
    ASSERT_EQ(dec.Init(&params), UMC_OK);
    MediaData in = InputOf(jpeg, 0.5);
    VideoData out;
    ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(out.GetColorFormat(), YUV422);
    auto ref = ReferenceDecode(AV_CODEC_ID_MJPEG, {jpeg});
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(Capture(out).planes, PlanesOf(*ref[0]));
    EXPECT_EQ(out.GetTime(), 0.5);
}

// JPEG samples use the whole range: the colour conversion is told so.
TEST(MJPEGVideoDecoder, HandsThePictureOnWithTheFullRangeHint) {
    streamgen::MjpegEncoder enc(streamgen::MjpegOptions{});
    ASSERT_TRUE(enc.ok()) << enc.error();
    UMC::MJPEGVideoDecoder dec;
    RecordingStage stage;
    VideoDecoderParams params;
    params.m_info.CodingType = MJPEG_VIDEO;
    params.m_pPostProcessing = &stage;
    ASSERT_EQ(dec.Init(&params), UMC_OK);
    std::vector<uint8_t> jpeg = enc.encode();
    MediaData in = InputOf(jpeg, 0.0);
    VideoData out;
    ASSERT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(stage.m_hints, std::vector<int32_t>{kMatrixBT601Full});
}

TEST(AvVideoDecoder, RefusesKindsAndParamsItDoesNotTake) {
    UMC::MPEG2VideoDecoder dec;
    VideoDecoderParams params;
    params.m_info.CodingType = H264_VIDEO;
    EXPECT_EQ(dec.Init(&params), UMC_ERR_UNSUPPORTED);
    AudioCodecParams audio;
    EXPECT_EQ(dec.Init(&audio), UMC_ERR_NULL_PTR);
    VideoData out;
    EXPECT_EQ(dec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_ERR_NOT_INITIALIZED);
}

// SMPTE 421M opens only with its sequence header: without first data the decoder waits for an
// input that has it, dropping those before.
TEST(VC1VideoDecoder, InputBeforeTheSequenceHeaderIsDropped) {
    UMC::VC1VideoDecoder dec;
    VideoDecoderParams params;
    params.m_info.CodingType = VC1_VIDEO;
    params.m_info.Width = 1920;
    ASSERT_EQ(dec.Init(&params), UMC_OK);
    VideoDecoderParams info;
    ASSERT_EQ(dec.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info.m_info.Width, 1920);
    std::vector<uint8_t> noHeader(64, 0x55);
    MediaData in = InputOf(noHeader, 0.0);
    VideoData out;
    EXPECT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(in.GetDataSize(), 0u);
    EXPECT_EQ(dec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_ERR_END_OF_STREAM);
}

}  // namespace

namespace {

// Every row of the player's decoder tables opens on this system's libavcodec and answers to its
// class name.
struct KindCase {
    const char* name;
    std::function<BaseCodec*()> make;
    int32_t codingType;
    bool video;
};

const KindCase kKinds[] = {
    {"MPEG2VideoDecoder", [] { return new UMC::MPEG2VideoDecoder; }, MPEG2_VIDEO, true},
    {"MPEG2VideoDecoder", [] { return new UMC::MPEG2VideoDecoder; }, MPEG1_VIDEO, true},
    {"MPEG4VideoDecoder", [] { return new UMC::MPEG4VideoDecoder; }, MPEG4_VIDEO, true},
    {"H261VideoDecoder", [] { return new UMC::H261VideoDecoder; }, H261_VIDEO, true},
    {"H263VideoDecoder", [] { return new UMC::H263VideoDecoder; }, H263_VIDEO, true},
    {"H264VideoDecoder", [] { return new UMC::H264VideoDecoder; }, H264_VIDEO, true},
    {"DVVideoDecoder", [] { return new UMC::DVVideoDecoder; }, DIGITAL_VIDEO_SD, true},
    {"DV50VideoDecoder", [] { return new UMC::DV50VideoDecoder; }, DIGITAL_VIDEO_50, true},
    {"DV100VideoDecoder", [] { return new UMC::DV100VideoDecoder; }, DIGITAL_VIDEO_HD, true},
    {"VC1VideoDecoder", [] { return new UMC::VC1VideoDecoder; }, VC1_VIDEO, true},
    {"VC1VideoDecoder", [] { return new UMC::VC1VideoDecoder; }, WMV_VIDEO, true},
    {"MJPEGVideoDecoder", [] { return new UMC::MJPEGVideoDecoder; }, MJPEG_VIDEO, true},
    {"AVSVideoDecoder", [] { return new UMC::AVSVideoDecoder; }, AVS_VIDEO, true},
    {"MP3Decoder", [] { return new UMC::MP3Decoder; }, MPEG2_AUDIO_L3, false},
    {"MP3Decoder", [] { return new UMC::MP3Decoder; }, MPEG1_AUDIO_L1, false},
    {"AC3Decoder", [] { return new UMC::AC3Decoder; }, AC3_AUDIO, false},
    {"AACDecoder", [] { return new UMC::AACDecoder; }, AAC_AUDIO, false},
    {"AACDecoder", [] { return new UMC::AACDecoder; }, AAC_MPEG4_STREAM, false},
};

TEST(AvDecoderKinds, EveryKindOfTheTablesOpensAndKnowsItsName) {
    for (const KindCase& k : kKinds) {
        std::unique_ptr<BaseCodec> codec(k.make());
        EXPECT_TRUE(codec->IsKindOf(std::string_view(k.name)));
        EXPECT_EQ(KitCast<VideoDecoder>(codec.get()) != nullptr, k.video) << k.name;
        auto opens = [&](auto params) {
            params.m_info.CodingType = k.codingType;
            ASSERT_EQ(codec->Init(&params), UMC_OK) << k.name << " " << k.codingType;
            decltype(params) info;
            ASSERT_EQ(codec->GetInfo(&info), UMC_OK);
            EXPECT_EQ(info.m_info.CodingType, k.codingType);
        };
        if (k.video)
            opens(VideoDecoderParams{});
        else
            opens(AudioCodecParams{});
    }
}

}  // namespace
