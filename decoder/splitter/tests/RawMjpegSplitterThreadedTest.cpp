// The raw Motion-JPEG splitter over a pushed stream: Init's refusals and track descriptions, and
// a stream of encoder pictures (with and without APP0 and DHT) with separate PCM pushed in pieces,
// which comes out as the completed pictures and the PCM chunks of each picture period, the
// pictures stamped with the time of their sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "ByteVectorReader.h"
#include "FakeClock.h"
#include "MjpegEncoder.h"
#include "MjpegPicture.h"
#include "PcmGenerator.h"
#include "PushedStream.h"
#include "RawMjpegSplitter.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// How long a consumer that found no picture waits at most for the reading thread's news of one.
constexpr uint32_t kSampleNewsWaitMs = 20;

StreamDescription Description(double frameRate, int16_t width = kWidth, int16_t height = kHeight) {
    return test::PictureStreamDescription(width, height, frameRate);
}

// Pictures that differ from one another, with and without their APP0 and DHT segments in turn.
std::vector<Bytes> Pictures(size_t count, int width = kWidth, int height = kHeight) {
    std::vector<Bytes> pictures;
    for (size_t i = 0; i < count; ++i) {
        streamgen::MjpegEncoder encoder(
            streamgen::MjpegOptions{width, height, i % 2 == 0, i % 4 < 2, 2 + static_cast<int>(i % 6)});
        pictures.push_back(encoder.encode());
        EXPECT_FALSE(pictures.back().empty()) << encoder.error();
    }
    return pictures;
}

Bytes Joined(const std::vector<Bytes>& parts, size_t from, size_t to) {
    Bytes out;
    for (size_t i = from; i < to; ++i) out.insert(out.end(), parts[i].begin(), parts[i].end());
    return out;
}

// How many of the pictures the first push needs: Init's picture size search peeks a whole window.
size_t PicturesForAWindow(const std::vector<Bytes>& pictures) {
    size_t bytes = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        bytes += pictures[i].size();
        if (bytes > SourceCursor::kWindowBytes) return i + 1;
    }
    ADD_FAILURE() << "the pictures fill no window";
    return pictures.size();
}

const std::vector<Bytes>& TestPictures() {
    static const std::vector<Bytes> pictures = Pictures(80);
    return pictures;
}

Bytes WindowOfPictures() {
    const std::vector<Bytes>& pictures = TestPictures();
    return Joined(pictures, 0, PicturesForAWindow(pictures));
}

// The splitter's own choices, for the buffer counts and sizes.
class ProbedMjpegSplitter : public RawMjpegSplitter {
public:
    using RawMjpegSplitter::BufferSamples;
    using RawMjpegSplitter::RawMjpegSplitter;
    using RawSplitter::m_pTrackSize;
};

class RawMjpegSplitterTest : public ::testing::Test {
protected:
    Status InitOn(DataReader& reader, StreamDescription* description) {
        m_params.m_lFlags = 3;
        m_params.m_pDataReader = &reader;
        return m_splitter.Init(&m_params, description, true);
    }

    testsupport::Watchdog m_watchdog{120s};
    // Stands still: a channel waits for the other as long as it takes.
    plat::FakeClock m_clock;
    SplitterParams m_params;
    ProbedMjpegSplitter m_splitter{m_clock};
};

TEST_F(RawMjpegSplitterTest, InitRefusals) {
    const Bytes stream = WindowOfPictures();
    struct Case {
        const char* name;
        Bytes bytes;
        bool live;
        std::optional<StreamDescription> description;
        Status status;
    };
    Bytes late(kPictureSizeSearchBytes, 0x00);
    late.insert(late.end(), stream.begin(), stream.end());
    const Case cases[] = {
        {"no description", stream, true, std::nullopt, UMC_ERR_FAILED},
        {"frame rate 0", stream, true, Description(0.0), UMC_ERR_FAILED},
        {"frame rate below one", stream, true, Description(0.25), UMC_ERR_FAILED},
        {"no pictures", Bytes(stream.size(), 0x5A), true, Description(25.0), UMC_ERR_FAILED},
        {"first picture past the search", late, true, Description(25.0), UMC_ERR_FAILED},
        // Not refused: more pushes may fill the window.
        {"less than a window", Bytes(stream.begin(), stream.begin() + 1000), true, Description(25.0),
         UMC_ERR_NOT_ENOUGH_DATA},
        // A file cannot be cut into pictures and their PCM: both tracks end, Init says so.
        {"not live", stream, false, Description(25.0), UMC_ERR_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVectorReader reader(c.bytes, c.live);
        RawMjpegSplitter splitter;
        SplitterParams params;
        params.m_pDataReader = &reader;
        StreamDescription description = c.description.value_or(StreamDescription{});
        EXPECT_EQ(splitter.Init(&params, c.description ? &description : nullptr, c.live), c.status);
        EXPECT_FALSE(splitter.IsInitialised());
    }
    RawMjpegSplitter splitter;
    SplitterParams noReader;
    StreamDescription description = Description(25.0);
    EXPECT_EQ(splitter.Init(&noReader, &description, true), UMC_ERR_NULL_PTR);
}

TEST_F(RawMjpegSplitterTest, TracksFromTheFirstPictureAndTheDescription) {
    struct Case {
        const char* name;
        double frameRate;
        int16_t declaredWidth;
        int16_t declaredHeight;
        uint32_t buffers;
        uint32_t pcmBytes;
        uint32_t pictureBytes;
    };
    const Case cases[] = {
        {"29.97", 29.97, kWidth, kHeight, 30, 6408, kWidth * kHeight * 3},
        {"25", 25.0, kWidth, kHeight, 25, 7684, kWidth * kHeight * 3},
        // Two pictures a second need 24,000 bytes of PCM per picture: more than the sample rate.
        {"2", 2.0, kWidth, kHeight, 2, 96004, kWidth * kHeight * 3},
        // Pictures up to the declared size are taken even when the first one is smaller.
        {"declared larger", 25.0, 720, 480, 25, 7684, 720 * 480 * 3},
        {"declared nothing", 25.0, 0, 0, 25, 7684, kWidth * kHeight * 3},
    };
    const Bytes stream = WindowOfPictures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PushedStream pushed(1 << 22, 1 << 20);
        pushed.Push(stream);
        StreamDescription description = Description(c.frameRate, c.declaredWidth, c.declaredHeight);
        ProbedMjpegSplitter splitter;
        SplitterParams params;
        params.m_lFlags = 3;
        params.m_pDataReader = &pushed.Reader();
        ASSERT_EQ(splitter.Init(&params, &description, true), UMC_OK);
        EXPECT_EQ(splitter.Width(), kWidth);
        EXPECT_EQ(splitter.Height(), kHeight);
        EXPECT_EQ(splitter.BufferSamples(), c.buffers);
        EXPECT_EQ(splitter.PictureCapacity(), c.pictureBytes);
        EXPECT_EQ(splitter.m_pTrackSize[RawSplitter::kVideoTrack], c.pictureBytes + kPictureCompletionBytes);
        EXPECT_EQ(splitter.m_pTrackSize[RawSplitter::kAudioTrack], c.pcmBytes);

        SplitterInfo* info = nullptr;
        ASSERT_EQ(splitter.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_SystemType, RAW_MJPEG_STREAM);
        EXPECT_EQ(info->m_nOfTracks, 2u);
        EXPECT_EQ(info->m_dDuration, -1.0);
        EXPECT_EQ(info->m_ppTrackInfo[0]->m_Type, TRACK_MJPEG);
        const VideoStreamInfo& video = *info->m_ppTrackInfo[0]->GetVideoInfo();
        EXPECT_EQ(video.Width, kWidth);
        EXPECT_EQ(video.Height, kHeight);
        EXPECT_EQ(video.ColorFormat, YUV422);
        EXPECT_EQ(video.FrameRate, c.frameRate);
        EXPECT_EQ(video.CodingType, MJPEG_VIDEO);
        EXPECT_EQ(video.Duration, -1.0);
        EXPECT_EQ(info->m_ppTrackInfo[1]->m_Type, TRACK_PCM);
        const AudioStreamInfo& audio = *info->m_ppTrackInfo[1]->GetAudioInfo();
        EXPECT_EQ(audio.Channels, 2);
        EXPECT_EQ(audio.SamplesPerSec, 48000);
        EXPECT_EQ(audio.BitsPerSample, 16);
        EXPECT_EQ(audio.BitRate, 48000 * 32);
        EXPECT_EQ(audio.CodingType, PCM_AUDIO);
        EXPECT_EQ(audio.ChannelMask, 3u);
        splitter.Close();
        EXPECT_EQ(splitter.Width(), 0);
    }
}

// The reading thread may run ahead of the pushes at any point: each picture still takes the clock
// of its own chunk.
TEST_F(RawMjpegSplitterTest, PicturesAndTheirSoundPushedInPieces) {
    constexpr double kPictureRate = 29.97;
    const double samplesPerPicture = 48000 / kPictureRate;
    const std::vector<Bytes>& pictures = TestPictures();
    const size_t kPictures = pictures.size();
    const size_t kFirstPush = PicturesForAWindow(pictures);
    ASSERT_LT(kFirstPush + 8, kPictures);
    streamgen::PcmGenerator tone(48000, 2);
    std::vector<Bytes> pcm;
    for (size_t k = 0; k < kPictures; ++k)
        pcm.push_back(tone.next(test::PcmChunkBytes(k, samplesPerPicture, 4) / 4));

    test::PushedStream pushed(1 << 22, 1 << 20);
    pushed.Push(Joined(pictures, 0, kFirstPush), Joined(pcm, 0, kFirstPush));
    StreamDescription description = Description(kPictureRate);
    ASSERT_EQ(InitOn(pushed.Reader(), &description), UMC_OK);
    // Each picture's sound before it; a picture in pieces of 1000 bytes.
    for (size_t k = kFirstPush; k < kPictures; ++k) {
        pushed.Push({}, pcm[k]);
        pushed.PushInPieces(pictures[k], 1000);
    }
    // The rings keep their last byte: a tail lets the last picture and chunk go.
    const Bytes tail = {0xFF, 0xD8};
    pushed.Push(tail, Bytes(4, 0));

    const auto taken = test::TakeFilled(m_splitter, {kPictures, kPictures});
    double pcmTime = 0.0;
    for (size_t k = 0; k < kPictures; ++k) {
        SCOPED_TRACE(k);
        const test::TakenSample& video = taken[RawSplitter::kVideoTrack][k];
        const test::TakenSample& audio = taken[RawSplitter::kAudioTrack][k];
        Bytes expected(pictures[k].size() + kPictureCompletionBytes);
        expected.resize(CompleteMjpegPicture(pictures[k], expected));
        EXPECT_EQ(video.bytes, expected);
        if (k % 4 == 0) {
            EXPECT_EQ(video.bytes, pictures[k]);  // had APP0 and DHT
        }
        EXPECT_EQ(audio.bytes, pcm[k]);
        EXPECT_NEAR(audio.time, pcmTime, 1e-9);
        // The picture follows the clock of the sound read with it.
        EXPECT_NEAR(video.time, pcmTime, 1e-9);
        pcmTime += static_cast<double>(pcm[k].size()) / (48000 * 4);
    }
    m_splitter.Stop();
    m_splitter.Close();
}

// A pushed stream that stops: its last picture and sound chunk come out without waiting for more
// data (the picture's end marker is the last byte pushed).
TEST_F(RawMjpegSplitterTest, LastPictureAndSoundComeWithoutMoreData) {
    const std::vector<Bytes>& pictures = TestPictures();
    const size_t count = PicturesForAWindow(pictures);
    const Bytes chunk(7680, 0x3C);
    test::PushedStream pushed(1 << 22, 1 << 20);
    pushed.Push(Joined(pictures, 0, count), Joined(std::vector<Bytes>(count, chunk), 0, count));
    StreamDescription description = Description(25.0);
    ASSERT_EQ(InitOn(pushed.Reader(), &description), UMC_OK);
    const auto taken = test::TakeFilled(m_splitter, {count, count});
    Bytes last(pictures[count - 1].size() + kPictureCompletionBytes);
    last.resize(CompleteMjpegPicture(pictures[count - 1], last));
    EXPECT_EQ(taken[RawSplitter::kVideoTrack].back().bytes, last);
    EXPECT_EQ(taken[RawSplitter::kAudioTrack].back().bytes, chunk);
    m_splitter.Stop();
    m_splitter.Close();
}

// Without PCM the pictures advance by one picture period each: at once when nobody takes the sound,
// else once the pictures have waited kPartnerWaitMs for it.
TEST_F(RawMjpegSplitterTest, PicturesWithoutSoundAdvanceByThePeriod) {
    const std::vector<Bytes>& pictures = TestPictures();
    for (const bool soundTaken : {false, true}) {
        SCOPED_TRACE(soundTaken ? "sound track taken" : "sound track let go");
        test::PushedStream pushed(1 << 22, 1 << 20);
        pushed.Push(Joined(pictures, 0, pictures.size()));
        pushed.Push(Bytes{0xFF, 0xD8});
        StreamDescription description = Description(25.0);
        ProbedMjpegSplitter splitter(m_clock);
        SplitterParams params;
        params.m_lFlags = 3;
        params.m_pDataReader = &pushed.Reader();
        ASSERT_EQ(splitter.Init(&params, &description, true), UMC_OK);
        if (!soundTaken) {
            ASSERT_EQ(splitter.EnableTrack(RawSplitter::kAudioTrack, 0), UMC_OK);
        }
        std::vector<test::TakenSample> video;
        while (video.size() < pictures.size()) {
            MediaData data;
            Status status = splitter.GetNextData(&data, RawSplitter::kVideoTrack);
            const bool tookPicture = status == UMC_OK && data.GetDataSize() > 0;
            if (tookPicture)
                video.push_back(
                    {{data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize()}, data.GetTime()});
            ASSERT_TRUE(status == UMC_OK || status == UMC_ERR_NOT_ENOUGH_DATA) << status;
            if (soundTaken) {
                // The empty sound samples are drained so that the reading goes on; the clock moves
                // on until the pictures stop waiting for sound that never comes.
                MediaData sound;
                status = splitter.GetNextData(&sound, RawSplitter::kAudioTrack);
                ASSERT_TRUE(status == UMC_OK || status == UMC_ERR_NOT_ENOUGH_DATA) << status;
                if (status == UMC_OK) {
                    EXPECT_EQ(sound.GetDataSize(), 0u);
                }
                if (video.empty()) m_clock.advanceMs(RawMjpegSplitter::kPartnerWaitMs);
            }
            // The reading thread's news of a picture; the bound lets the sound be drained meanwhile.
            if (!tookPicture) splitter.WaitForSample(RawSplitter::kVideoTrack, kSampleNewsWaitMs);
        }
        for (size_t k = 0; k < pictures.size(); ++k) {
            EXPECT_EQ(video[k].bytes.size(), pictures[k].size() + kPictureCompletionBytes -
                                                 (k % 2 == 0 ? 18 : 0) - (k % 4 < 2 ? 420 : 0));
            EXPECT_NEAR(video[k].time, k * 0.04, 1e-9) << k;
        }
        splitter.Stop();
        splitter.Close();
    }
}

}  // namespace
}  // namespace UMC
