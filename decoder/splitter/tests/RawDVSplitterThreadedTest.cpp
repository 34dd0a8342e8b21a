// The raw DV splitter end to end over an in-memory reader: Init's layout and track descriptions,
// frames and their sound in order with their time stamps, resynchronisation over corrupt and
// misplaced data, the peek's status, a file (not live) reader, Close.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "ByteVectorReader.h"
#include "DvFixture.h"
#include "DvFrameSync.h"
#include "PushedStream.h"
#include "RawDVSplitter.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;
using fmt::DvSystem;

class RawDVSplitterFixture : public ::testing::Test {
protected:
    // The reader outlives the splitter's reading thread.
    ByteVectorReader& MakeReader(std::vector<uint8_t> bytes, bool live = true) {
        m_reader = std::make_unique<ByteVectorReader>(std::move(bytes), live);
        return *m_reader;
    }
    Status InitOn(ByteVectorReader& reader, bool live = true) {
        m_params.m_lFlags = 3;
        m_params.m_pDataReader = &reader;
        return m_splitter.Init(&m_params, nullptr, live);
    }
    // The bytes of the next video sample with content, and its start time.
    std::vector<uint8_t> NextFrame(double* time = nullptr) {
        MediaData data;
        EXPECT_EQ(test::NextFilled(m_splitter, RawSplitter::kVideoTrack, data), UMC_OK);
        if (time) *time = data.GetTime();
        return test::BytesOf(data);
    }
    std::vector<int16_t> NextSound(double* time = nullptr) {
        MediaData data;
        EXPECT_EQ(test::NextFilled(m_splitter, RawSplitter::kAudioTrack, data), UMC_OK);
        if (time) *time = data.GetTime();
        return test::Samples(data.GetDataPointer(), data.GetDataSize());
    }
    static std::vector<uint8_t> Frame(const test::DvFixture& dv, size_t i) {
        const auto at = dv.bytes.begin() + static_cast<ptrdiff_t>(i * dv.frameSize);
        return {at, at + static_cast<ptrdiff_t>(dv.frameSize)};
    }

    testsupport::Watchdog m_watchdog{120s};
    std::unique_ptr<ByteVectorReader> m_reader;
    SplitterParams m_params;
    RawDVSplitter m_splitter;
};

using RawDVSplitterStream = RawDVSplitterFixture;

struct SystemCase {
    const char* name;
    DvSystem system;
    int32_t height;
    double frameRate;
    double frameDuration;
};

TEST_F(RawDVSplitterStream, LayoutTracksFramesSoundAndTimes) {
    const SystemCase cases[] = {
        {"pal", DvSystem::System625_50, 576, 25.0, 0.04},
        {"ntsc", DvSystem::System525_60, 480, 29.97, 0.033367},
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::DvFixture dv = test::MakeDv(c.system, 6);
        ByteVectorReader reader(dv.bytes);
        test::IdleWaitSplitter<RawDVSplitter> splitter(1);  // the empty rounds come quickly
        m_params.m_pDataReader = &reader;
        ASSERT_EQ(splitter.Init(&m_params, nullptr, true), UMC_OK);
        EXPECT_EQ(splitter.FrameSize(), dv.frameSize);

        SplitterInfo* info = nullptr;
        ASSERT_EQ(splitter.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_SystemType, RAW_DV_STREAM);
        EXPECT_EQ(info->m_dDuration, -1.0);
        const VideoStreamInfo& video = *info->m_ppTrackInfo[0]->GetVideoInfo();
        EXPECT_EQ(info->m_ppTrackInfo[0]->m_Type, TRACK_DVSD);
        EXPECT_EQ(video.Width, 720);
        EXPECT_EQ(video.Height, c.height);
        EXPECT_EQ(video.ColorFormat, YUV420);
        EXPECT_EQ(video.FrameRate, c.frameRate);
        EXPECT_EQ(video.CodingType, DIGITAL_VIDEO_SD);
        const AudioStreamInfo& audio = *info->m_ppTrackInfo[1]->GetAudioInfo();
        EXPECT_EQ(info->m_ppTrackInfo[1]->m_Type, TRACK_PCM);
        EXPECT_EQ(audio.Channels, 2);
        EXPECT_EQ(audio.SamplesPerSec, 48000);
        EXPECT_EQ(audio.BitRate, 48000 * 32);
        EXPECT_EQ(audio.BitsPerSample, 16);
        EXPECT_EQ(audio.CodingType, PCM_AUDIO);
        EXPECT_EQ(audio.ChannelMask, 3u);

        // A live source: every whole frame is read, the last one too, without waiting for more.
        const size_t readable = 6;
        for (size_t i = 0; i < readable; ++i) {
            MediaData v, a;
            ASSERT_EQ(test::NextFilled(splitter, 0, v), UMC_OK);
            ASSERT_EQ(test::NextFilled(splitter, 1, a), UMC_OK);
            EXPECT_EQ(test::BytesOf(v), Frame(dv, i)) << i;
            EXPECT_EQ(test::Samples(a.GetDataPointer(), a.GetDataSize()), dv.pcm[i]) << i;
            EXPECT_NEAR(v.GetTime(), static_cast<double>(i) * c.frameDuration, 1e-9) << i;
            EXPECT_EQ(a.GetTime(), v.GetTime());
            double start = 0, end = 0;
            v.GetTime(start, end);
            EXPECT_EQ(end, -1.0);
        }
        // Then only empty rounds, however many.
        for (int i = 0; i < 3 * static_cast<int>(RawSplitter::kBufferSamples); ++i) {
            for (uint32_t track = 0; track < 2; ++track) {
                MediaData sample;
                ASSERT_EQ(test::NextSample(splitter, track, sample), UMC_OK);
                EXPECT_EQ(sample.GetDataSize(), 0u);
            }
        }
        EXPECT_EQ(reader.GetPosition(PRIMARY_CHANNEL), readable * dv.frameSize);
    }
}

TEST_F(RawDVSplitterStream, FirstFrameAtAnOffset) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 5);
    std::vector<uint8_t> bytes(700, 0x55);
    bytes.insert(bytes.end(), dv.bytes.begin(), dv.bytes.end());
    ByteVectorReader& reader = MakeReader(bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    double t = -2;
    EXPECT_EQ(NextFrame(&t), Frame(dv, 0));
    EXPECT_EQ(t, 0.0);  // the resynchronising round delivered nothing and counted nothing
    EXPECT_EQ(NextFrame(&t), Frame(dv, 1));
    EXPECT_EQ(t, 0.04);
}

// A head of noise longer than the search window (a dropout at the start of a tape) is passed; when
// too little follows it to judge, the noise stays consumed and Init fails for this chunk.
TEST_F(RawDVSplitterStream, NoiseHeadLongerThanTheWindow) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 4);
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(500000);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> noise = bytes;
    bytes.insert(bytes.end(), dv.bytes.begin(), dv.bytes.end());
    ByteVectorReader& reader = MakeReader(bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    EXPECT_EQ(NextFrame(), Frame(dv, 0));
    EXPECT_EQ(NextFrame(), Frame(dv, 1));

    RawDVSplitter alone;
    ByteVectorReader noiseOnly(noise);
    m_params.m_pDataReader = &noiseOnly;
    EXPECT_EQ(alone.Init(&m_params, nullptr, true), UMC_ERR_FAILED);
    EXPECT_EQ(noiseOnly.GetPosition(PRIMARY_CHANNEL), 2 * kDvSearchOffsets);
}

// Init looks for the audio format in the first frame; without it there, it skips a frame size
// and looks again.
TEST_F(RawDVSplitterStream, FirstFrameWithoutAauxSourcePack) {
    test::DvFixture dv = test::MakeDv(DvSystem::System525_60, 6, 44100);
    test::DropAauxSource(dv.bytes, 0);
    ByteVectorReader& reader = MakeReader(dv.bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    EXPECT_EQ(m_splitter.CursorPosition(), dv.frameSize);
    EXPECT_EQ(m_splitter.AudioSampleRate(), 44100);
    EXPECT_EQ(m_splitter.AudioQuantisation(), 16);
    EXPECT_EQ(NextFrame(), Frame(dv, 1));
    EXPECT_EQ(NextSound(), dv.pcm[1]);
}

// Frames that never carry an audio format: the first ten are passed over as above, then the stream
// is taken as silent, its pictures delivered and its sound track left unselected. A pushed stream
// that ends before that is searched again with the next push.
TEST_F(RawDVSplitterStream, StreamWithoutAauxSourcePacksPlaysSilent) {
    constexpr size_t kFrames = 14, kPassedOver = 10;
    test::DvFixture dv = test::MakeDv(DvSystem::System625_50, kFrames);
    for (size_t f = 0; f < kFrames; ++f) test::DropAauxSource(dv.bytes, f * dv.frameSize);

    RawDVSplitter early;
    ByteVectorReader firstFrames({dv.bytes.begin(), dv.bytes.begin() + ptrdiff_t(6 * dv.frameSize)});
    m_params.m_pDataReader = &firstFrames;
    EXPECT_EQ(early.Init(&m_params, nullptr, true), UMC_ERR_NOT_ENOUGH_DATA);

    ByteVectorReader& reader = MakeReader(dv.bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    EXPECT_EQ(m_splitter.CursorPosition(), kPassedOver * dv.frameSize);
    EXPECT_EQ(m_splitter.AudioSampleRate(), 0);
    SplitterInfo* info = nullptr;
    ASSERT_EQ(m_splitter.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info->m_ppTrackInfo[0]->m_isSelected.load(), 1);
    EXPECT_EQ(info->m_ppTrackInfo[1]->m_isSelected.load(), 0);
    EXPECT_EQ(NextFrame(), Frame(dv, kPassedOver));
    EXPECT_EQ(NextFrame(), Frame(dv, kPassedOver + 1));
}

TEST_F(RawDVSplitterStream, TwelveBitSoundComesOutAs16Bit) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System525_60, 5, 32000, 12);
    ByteVectorReader& reader = MakeReader(dv.bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    EXPECT_EQ(m_splitter.AudioQuantisation(), 12);
    SplitterInfo* info = nullptr;
    m_splitter.GetInfo(&info);
    EXPECT_EQ(info->m_ppTrackInfo[1]->GetAudioInfo()->SamplesPerSec, 32000);
    EXPECT_EQ(info->m_ppTrackInfo[1]->GetAudioInfo()->BitsPerSample, 16);
    EXPECT_EQ(NextSound(), dv.pcm[0]);
    EXPECT_EQ(NextSound(), dv.pcm[1]);
}

TEST_F(RawDVSplitterStream, InitFailsWithoutAFrameLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"zeros", std::vector<uint8_t>(400000, 0x00)});
    cases.push_back({"short", std::vector<uint8_t>(test::MakeDv(DvSystem::System625_50, 1).bytes)});
    for (Case& c : cases) {
        ByteVectorReader reader(c.bytes);
        RawDVSplitter splitter;
        m_params.m_pDataReader = &reader;
        EXPECT_EQ(splitter.Init(&m_params, nullptr, true), UMC_ERR_FAILED) << c.name;
        EXPECT_FALSE(splitter.IsInitialised());
    }
}

// A frame cut short, random bytes between frames and a broken header: the loop finds the next
// frame each time and delivers only what the rules take as frames.
TEST_F(RawDVSplitterStream, ResynchronisesOverCorruptData) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 8);
    std::vector<uint8_t> bytes;
    auto append = [&](size_t frame, size_t length) {
        const auto at = dv.bytes.begin() + static_cast<ptrdiff_t>(frame * dv.frameSize);
        bytes.insert(bytes.end(), at, at + static_cast<ptrdiff_t>(length));
    };
    append(0, dv.frameSize);
    append(1, dv.frameSize / 2);  // cut short
    std::mt19937 random(16);
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<uint8_t>(random() & 0xFF));
    append(2, dv.frameSize);
    const size_t broken = bytes.size();
    append(3, dv.frameSize);
    bytes[broken] = 0x3F;  // no header block ID
    for (size_t f = 4; f < 8; ++f) append(f, dv.frameSize);

    ByteVectorReader& reader = MakeReader(bytes);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    std::vector<uint8_t> frame3 = Frame(dv, 3);
    frame3[0] = 0x3F;
    EXPECT_EQ(NextFrame(), Frame(dv, 0));
    // Frame 1 is cut short: the search skips to frame 2 behind the random bytes.
    EXPECT_EQ(NextFrame(), Frame(dv, 2));
    // A frame whose header is broken but which has the size of one is taken as it is.
    EXPECT_EQ(NextFrame(), frame3);
    EXPECT_EQ(NextFrame(), Frame(dv, 4));
    EXPECT_EQ(NextSound(), dv.pcm[0]);
    EXPECT_EQ(NextSound(), dv.pcm[2]);
    EXPECT_EQ(NextSound(), dv.pcm[3]);
    EXPECT_EQ(NextSound(), dv.pcm[4]);
}

// A refused peek leaves the frame buffer as the last round left it: the round must not judge
// those stale bytes and read on as if they were the stream's.
TEST_F(RawDVSplitterStream, ARefusedPeekReadsNothing) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 6);
    std::vector<uint8_t> bytes(dv.bytes.begin(), dv.bytes.begin() + static_cast<ptrdiff_t>(2 * dv.frameSize));
    bytes.insert(bytes.end(), 700, 0x55);
    bytes.insert(bytes.end(), dv.bytes.begin() + static_cast<ptrdiff_t>(2 * dv.frameSize), dv.bytes.end());
    ByteVectorReader& reader = MakeReader(bytes);
    reader.RefusePeeks(1, 2 * dv.frameSize);
    ASSERT_EQ(InitOn(reader), UMC_OK);
    EXPECT_EQ(NextFrame(), Frame(dv, 0));
    EXPECT_EQ(NextFrame(), Frame(dv, 1));
    EXPECT_EQ(NextFrame(), Frame(dv, 2));
    EXPECT_EQ(NextFrame(), Frame(dv, 3));
}

// Through the decoder's rings, which keep their last byte from ordinary reads: every pushed frame
// comes out, the last too, and a frame cut short at the end waits until the rest arrives.
TEST_F(RawDVSplitterStream, EveryFramePushedIntoTheRingsComesOut) {
    for (const DvSystem system : {DvSystem::System625_50, DvSystem::System525_60}) {
        SCOPED_TRACE(system == DvSystem::System625_50 ? "pal" : "ntsc");
        const test::DvFixture dv = test::MakeDv(system, 4);
        test::PushedStream pushed(1 << 21, 0, test::PushedStream::FirstPush::Linear);
        const std::span<const uint8_t> bytes(dv.bytes);
        pushed.Push(bytes.first(3 * dv.frameSize));
        test::IdleWaitSplitter<RawDVSplitter> splitter(1);  // the empty rounds come quickly
        m_params.m_pDataReader = &pushed.Reader();
        ASSERT_EQ(splitter.Init(&m_params, nullptr, true), UMC_OK);
        ASSERT_EQ(splitter.EnableTrack(RawSplitter::kAudioTrack, 0), UMC_OK);  // nobody reads it
        MediaData v;
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(test::NextFilled(splitter, 0, v), UMC_OK);
            EXPECT_EQ(test::BytesOf(v), Frame(dv, i)) << i;
        }
        pushed.Push(bytes.subspan(3 * dv.frameSize, dv.frameSize - 1));
        for (int i = 0; i < 3 * static_cast<int>(RawSplitter::kBufferSamples); ++i) {
            ASSERT_EQ(test::NextSample(splitter, 0, v), UMC_OK);
            EXPECT_EQ(v.GetDataSize(), 0u);
        }
        pushed.Push(bytes.last(1));
        ASSERT_EQ(test::NextFilled(splitter, 0, v), UMC_OK);
        EXPECT_EQ(test::BytesOf(v), Frame(dv, 3));
    }
}

// After a round that found nothing the reading thread waits for the next push, here with a bound
// far beyond the watchdogs: the push ends the wait, a round that only skipped bytes before a frame
// goes on without waiting, and a stop ends the wait.
TEST_F(RawDVSplitterStream, AnIdleReadingThreadWakesForAPushAndForAStop) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 4);
    const auto firstTwo = dv.bytes.begin() + static_cast<ptrdiff_t>(2 * dv.frameSize);
    ByteVectorReader& reader = MakeReader({dv.bytes.begin(), firstTwo});
    test::IdleWaitSplitter<RawDVSplitter> splitter(600'000);
    m_params.m_pDataReader = &reader;
    ASSERT_EQ(splitter.Init(&m_params, nullptr, true), UMC_OK);
    MediaData v;
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(test::NextFilled(splitter, RawSplitter::kVideoTrack, v), UMC_OK);
        EXPECT_EQ(test::BytesOf(v), Frame(dv, i)) << i;
    }
    // An empty round: the thread found the source empty and waits.
    ASSERT_EQ(test::NextSample(splitter, RawSplitter::kVideoTrack, v), UMC_OK);
    EXPECT_EQ(v.GetDataSize(), 0u);

    std::vector<uint8_t> more(700, 0x55);  // no frame: a round skips it
    more.insert(more.end(), firstTwo, dv.bytes.end());
    reader.Push(more);
    for (size_t i = 2; i < 4; ++i) {
        ASSERT_EQ(test::NextFilled(splitter, RawSplitter::kVideoTrack, v), UMC_OK);
        EXPECT_EQ(test::BytesOf(v), Frame(dv, i)) << i;
    }
    // The source is empty again; a stop that had to wait out the bound would be a hang.
    testsupport::Watchdog stopping(5s);
    EXPECT_EQ(splitter.Close(), UMC_OK);
}

using RawDVSplitterFile = RawDVSplitterFixture;

// A file reader counts nothing as available; what is left of the file is read, to its last
// frame, and then both tracks end.
TEST_F(RawDVSplitterFile, PlaysToTheEndOfTheFile) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System525_60, 4);
    std::vector<uint8_t> bytes = dv.bytes;
    bytes.insert(bytes.end(), 5000, 0x00);  // a tail shorter than a frame
    ByteVectorReader& file = MakeReader(bytes, false);
    ASSERT_EQ(InitOn(file, false), UMC_OK);
    SplitterInfo* info = nullptr;
    m_splitter.GetInfo(&info);
    EXPECT_EQ(info->m_dDuration, RawSplitter::kNonLiveDuration);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(NextFrame(), Frame(dv, i)) << i;
        EXPECT_EQ(NextSound(), dv.pcm[i]) << i;
    }
    MediaData data;
    EXPECT_EQ(test::NextFilled(m_splitter, 0, data), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(test::NextFilled(m_splitter, 1, data), UMC_ERR_END_OF_STREAM);
}

// A closed splitter keeps its buffers' memory for the next stream: each stream, after a longer
// one, of the same or the other system, comes out whole and alone.
TEST_F(RawDVSplitterFile, EachStreamAfterACloseComesOutAlone) {
    const test::DvFixture streams[] = {
        test::MakeDv(DvSystem::System625_50, 4), test::MakeDv(DvSystem::System625_50, 2, 32000),
        test::MakeDv(DvSystem::System525_60, 3), test::MakeDv(DvSystem::System625_50, 2, 44100)};
    for (const test::DvFixture& dv : streams) {
        SCOPED_TRACE(&dv - streams);
        ByteVectorReader& file = MakeReader(dv.bytes, false);
        ASSERT_EQ(InitOn(file, false), UMC_OK);
        for (size_t i = 0; i < dv.pcm.size(); ++i) {
            EXPECT_EQ(NextFrame(), Frame(dv, i)) << i;
            EXPECT_EQ(NextSound(), dv.pcm[i]) << i;
        }
        MediaData data;
        EXPECT_EQ(test::NextFilled(m_splitter, 0, data), UMC_ERR_END_OF_STREAM);
        EXPECT_EQ(test::NextFilled(m_splitter, 1, data), UMC_ERR_END_OF_STREAM);
        ASSERT_EQ(m_splitter.Close(), UMC_OK);
    }
}

TEST_F(RawDVSplitterFile, CloseForgetsTheLayout) {
    const test::DvFixture dv = test::MakeDv(DvSystem::System625_50, 3);
    ByteVectorReader& file = MakeReader(dv.bytes, false);
    ASSERT_EQ(InitOn(file, false), UMC_OK);
    EXPECT_EQ(m_splitter.FrameDurationUs(), 40000u);
    ASSERT_EQ(m_splitter.Close(), UMC_OK);
    EXPECT_EQ(m_splitter.FrameSize(), 0u);
    EXPECT_EQ(m_splitter.FrameDurationUs(), 0u);
    EXPECT_EQ(m_splitter.AudioSampleRate(), 0);
    EXPECT_FALSE(m_splitter.IsInitialised());
    EXPECT_TRUE(m_splitter.IsKindOf("RawDVSplitter"));
    EXPECT_TRUE(m_splitter.IsKindOf("IndexSplitter"));
    EXPECT_TRUE(m_splitter.IsKindOf("Splitter"));
}

}  // namespace
}  // namespace UMC
