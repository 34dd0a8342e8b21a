// The packed YUV splitter over a pushed stream: Init's refusals and track descriptions, and YUY2
// pictures with separate PCM pushed in pieces, which come out as the pictures and the PCM chunks
// of each picture period with their time stamps; a stream without separate sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ByteVectorReader.h"
#include "PackedPixelSplitter.h"
#include "PcmGenerator.h"
#include "PushedStream.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"
#include "Yuy2Picture.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

StreamDescription Description(int16_t width, int16_t height, double frameRate) {
    return test::PictureStreamDescription(width, height, frameRate);
}

// The test picture with its number in its first bytes, so that order and drift show.
std::vector<Bytes> Pictures(int width, int height, size_t count) {
    const Bytes picture = streamgen::MakeYuy2Frames(width, height, 1);
    std::vector<Bytes> pictures(count, picture);
    for (size_t k = 0; k < count; ++k) pictures[k][0] = static_cast<uint8_t>(k + 1);
    return pictures;
}

class ProbedPackedPixelSplitter : public PackedPixelSplitter {
public:
    using RawSplitter::m_pTrackSize;
};

class PackedPixelSplitterTest : public ::testing::Test {
protected:
    // Init over a pushed stream of 64 x 32 pictures at 25 a second.
    static Status InitOn(PackedPixelSplitter& splitter, test::PushedStream& pushed) {
        StreamDescription description = Description(64, 32, 25.0);
        SplitterParams params;
        params.m_lFlags = 3;
        params.m_pDataReader = &pushed.Reader();
        return splitter.Init(&params, &description, true);
    }

    testsupport::Watchdog m_watchdog{120s};
};

TEST_F(PackedPixelSplitterTest, InitRefusals) {
    struct Case {
        const char* name;
        bool live;
        std::optional<StreamDescription> description;
        Status status;
    };
    const Case cases[] = {
        {"no description", true, std::nullopt, UMC_ERR_FAILED},
        {"frame rate 0", true, Description(720, 480, 0.0), UMC_ERR_FAILED},
        {"frame rate below one", true, Description(720, 480, 0.9), UMC_ERR_FAILED},
        {"odd width", true, Description(719, 480, 25.0), UMC_ERR_FAILED},
        {"no height", true, Description(720, 0, 25.0), UMC_ERR_FAILED},
        {"negative width", true, Description(-720, 480, 25.0), UMC_ERR_FAILED},
        // A file cannot be cut into pictures and their PCM: both tracks end, Init says so.
        {"not live", false, Description(16, 8, 25.0), UMC_ERR_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVectorReader reader(Bytes(4096, 0x10), c.live);
        PackedPixelSplitter splitter;
        SplitterParams params;
        params.m_pDataReader = &reader;
        StreamDescription description = c.description.value_or(StreamDescription{});
        EXPECT_EQ(splitter.Init(&params, c.description ? &description : nullptr, c.live), c.status);
        EXPECT_FALSE(splitter.IsInitialised());
    }
}

struct StreamCase {
    const char* name;
    int16_t width;
    int16_t height;
    double frameRate;
    uint32_t pictureBytes;
    uint32_t pcmBytes;  // the track's sample size: the longest chunk
};

TEST_F(PackedPixelSplitterTest, PicturesAndTheirSoundPushedInPieces) {
    const StreamCase cases[] = {
        {"720x480 at 29.97", 720, 480, 29.97, 691200, 6408},
        {"720x576 at 25", 720, 576, 25.0, 829440, 7684},
    };
    constexpr size_t kPictures = 6;
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double samplesPerPicture = 48000 / c.frameRate;
        const std::vector<Bytes> pictures = Pictures(c.width, c.height, kPictures);
        streamgen::PcmGenerator tone(48000, 2);
        std::vector<Bytes> pcm;
        for (size_t k = 0; k < kPictures; ++k)
            pcm.push_back(tone.next(test::PcmChunkBytes(k, samplesPerPicture, 4) / 4));

        test::PushedStream pushed(1 << 23, 1 << 20);
        pushed.Push(pictures[0], pcm[0]);
        StreamDescription description = Description(c.width, c.height, c.frameRate);
        ProbedPackedPixelSplitter splitter;
        SplitterParams params;
        params.m_lFlags = 3;
        params.m_pDataReader = &pushed.Reader();
        ASSERT_EQ(splitter.Init(&params, &description, true), UMC_OK);
        EXPECT_EQ(splitter.m_pTrackSize[RawSplitter::kVideoTrack], c.pictureBytes);
        EXPECT_EQ(splitter.m_pTrackSize[RawSplitter::kAudioTrack], c.pcmBytes);
        SplitterInfo* info = nullptr;
        ASSERT_EQ(splitter.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_SystemType, PACKED_PIXEL_STREAM);
        EXPECT_EQ(info->m_dDuration, 0.0);
        EXPECT_EQ(info->m_ppTrackInfo[0]->m_Type, TRACK_YUV);
        const VideoStreamInfo& video = *info->m_ppTrackInfo[0]->GetVideoInfo();
        EXPECT_EQ(video.Width, c.width);
        EXPECT_EQ(video.Height, c.height);
        EXPECT_EQ(video.ColorFormat, YUY2);
        EXPECT_EQ(video.FrameRate, c.frameRate);
        EXPECT_EQ(video.CodingType, UNCOMPRESSED_VIDEO);
        EXPECT_EQ(video.Duration, -1.0);
        const AudioStreamInfo& audio = *info->m_ppTrackInfo[1]->GetAudioInfo();
        EXPECT_EQ(info->m_ppTrackInfo[1]->m_Type, TRACK_PCM);
        EXPECT_EQ(audio.SamplesPerSec, 48000);
        EXPECT_EQ(audio.BitsPerSample, 16);
        EXPECT_EQ(audio.BitRate, 48000 * 32);
        EXPECT_EQ(audio.ChannelMask, 3u);

        for (size_t k = 1; k < kPictures; ++k) {
            pushed.Push({}, pcm[k]);
            pushed.PushInPieces(pictures[k], 100000);
        }
        pushed.Push(Bytes(4, 0), Bytes(4, 0));  // the rings keep their last byte

        const auto taken = test::TakeFilled(splitter, {kPictures, kPictures});
        for (size_t k = 0; k < kPictures; ++k) {
            SCOPED_TRACE(k);
            const test::TakenSample& picture = taken[RawSplitter::kVideoTrack][k];
            const test::TakenSample& sound = taken[RawSplitter::kAudioTrack][k];
            EXPECT_TRUE(picture.bytes == pictures[k]) << "picture differs";
            EXPECT_EQ(sound.bytes, pcm[k]);
            const double t = k / c.frameRate;
            EXPECT_NEAR(picture.time, t, 1e-9);
            // A chunk that took the extra sample frame starts one sample later.
            const double extra = pcm[k].size() > 4 * std::floor(samplesPerPicture) ? 1.0 / 48000 : 0.0;
            EXPECT_NEAR(sound.time, t + extra, 1e-9);
        }
        splitter.Stop();
        splitter.Close();
    }
}

// The player's order: the first chunk lands in the rings while they are linear, then Init switches
// them to wrapping. The first picture and its sound come out first, before anything more is pushed.
TEST_F(PackedPixelSplitterTest, FirstChunkPushedBeforeInitComesOutFirst) {
    constexpr size_t kPictures = 4;
    const double samplesPerPicture = 48000 / 25.0;
    const std::vector<Bytes> pictures = Pictures(64, 32, kPictures);
    streamgen::PcmGenerator tone(48000, 2);
    std::vector<Bytes> pcm;
    for (size_t k = 0; k < kPictures; ++k)
        pcm.push_back(tone.next(test::PcmChunkBytes(k, samplesPerPicture, 4) / 4));

    test::PushedStream pushed(1 << 20, 1 << 20, test::PushedStream::FirstPush::Linear);
    pushed.Push(pictures[0], pcm[0]);
    PackedPixelSplitter splitter;
    ASSERT_EQ(InitOn(splitter, pushed), UMC_OK);
    // The rings keep their last byte: the next picture's and PCM chunk's first bytes let it go.
    const auto head = [](const Bytes& b) { return std::span<const uint8_t>(b).first(4); };
    const auto rest = [](const Bytes& b) { return std::span<const uint8_t>(b).subspan(4); };
    pushed.Push(head(pictures[1]), head(pcm[1]));
    const auto first = test::TakeFilled(splitter, {1, 1});
    EXPECT_TRUE(first[RawSplitter::kVideoTrack][0].bytes == pictures[0]) << "first picture differs";
    EXPECT_EQ(first[RawSplitter::kAudioTrack][0].bytes, pcm[0]);
    EXPECT_EQ(first[RawSplitter::kVideoTrack][0].time, 0.0);

    // The rest follows in order: nothing of the first chunk lost or delivered twice.
    pushed.Push(rest(pictures[1]), rest(pcm[1]));
    for (size_t k = 2; k < kPictures; ++k) pushed.Push(pictures[k], pcm[k]);
    pushed.Push(Bytes(4, 0), Bytes(4, 0));
    const auto later = test::TakeFilled(splitter, {kPictures - 1, kPictures - 1});
    for (size_t k = 1; k < kPictures; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(later[RawSplitter::kVideoTrack][k - 1].bytes == pictures[k]) << "picture differs";
        EXPECT_EQ(later[RawSplitter::kAudioTrack][k - 1].bytes, pcm[k]);
        EXPECT_NEAR(later[RawSplitter::kVideoTrack][k - 1].time, k / 25.0, 1e-9);
    }
    splitter.Stop();
    splitter.Close();
}

// A pushed stream that stops: its last picture and sound come out without waiting for more data.
TEST_F(PackedPixelSplitterTest, LastPictureAndSoundComeWithoutMoreData) {
    constexpr size_t kPictures = 3;
    const std::vector<Bytes> pictures = Pictures(64, 32, kPictures);
    streamgen::PcmGenerator tone(48000, 2);
    test::PushedStream pushed(1 << 20, 1 << 20);
    std::vector<Bytes> pcm;
    for (size_t k = 0; k < kPictures; ++k) {
        pcm.push_back(tone.next(1920));
        pushed.Push(pictures[k], pcm[k]);
    }
    PackedPixelSplitter splitter;
    ASSERT_EQ(InitOn(splitter, pushed), UMC_OK);
    const auto taken = test::TakeFilled(splitter, {kPictures, kPictures});
    EXPECT_TRUE(taken[RawSplitter::kVideoTrack].back().bytes == pictures.back()) << "last picture differs";
    EXPECT_EQ(taken[RawSplitter::kAudioTrack].back().bytes, pcm.back());
    splitter.Stop();
    splitter.Close();
}

TEST_F(PackedPixelSplitterTest, StreamWithoutSeparateSoundGivesPicturesAlone) {
    const std::vector<Bytes> pictures = Pictures(64, 32, 5);
    test::PushedStream pushed(1 << 20, 0);
    pushed.Push(pictures[0]);
    StreamDescription description = Description(64, 32, 25.0);
    PackedPixelSplitter splitter;
    SplitterParams params;
    params.m_pDataReader = &pushed.Reader();
    ASSERT_EQ(splitter.Init(&params, &description, true), UMC_OK);
    ASSERT_EQ(splitter.EnableTrack(RawSplitter::kAudioTrack, 0), UMC_OK);
    for (size_t k = 1; k < pictures.size(); ++k) pushed.PushInPieces(pictures[k], 1000);
    pushed.Push(Bytes(4, 0));
    for (size_t k = 0; k < pictures.size(); ++k) {
        MediaData video;
        ASSERT_EQ(test::NextFilled(splitter, RawSplitter::kVideoTrack, video), UMC_OK);
        EXPECT_TRUE(test::BytesOf(video) == pictures[k]) << k;
        EXPECT_NEAR(video.GetTime(), k * 0.04, 1e-9);
    }
    splitter.Stop();
    splitter.Close();
}

}  // namespace
}  // namespace UMC
