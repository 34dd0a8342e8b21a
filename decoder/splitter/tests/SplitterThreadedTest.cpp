// The raw-splitter skeleton on a splitter whose rounds the test scripts: hand-out of samples,
// stop and restart, Init and Close, rates and durations, deselecting a track, bounded priming.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ByteVectorReader.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSplitter;

std::vector<uint8_t> Sample(uint8_t value) {
    return std::vector<uint8_t>(ScriptedSplitter::kVideoBytes, value);
}

class SplitterFixture : public ::testing::Test {
protected:
    Status InitSplitter(ScriptedSplitter& splitter, bool live = true) {
        m_params.m_lFlags = 3;
        m_params.m_pDataReader = &m_reader;
        return splitter.Init(&m_params, nullptr, live);
    }

    testsupport::Watchdog m_watchdog{60s};
    ByteVectorReader m_reader;
    SplitterParams m_params;
    plat::Clock& m_clock = plat::systemClock();
};

using SplitterHandOut = SplitterFixture;

TEST_F(SplitterHandOut, BadTracksAndEmptyRounds) {
    test::IdleWaitSplitter<ScriptedSplitter> splitter(1, m_clock);  // the empty rounds come quickly
    MediaData data;
    EXPECT_EQ(splitter.GetNextData(&data, 0), UMC_ERR_FAILED);  // before Init: no info
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    EXPECT_EQ(splitter.GetNextData(&data, 2), UMC_ERR_FAILED);
    EXPECT_EQ(splitter.CheckNextData(&data, 2), UMC_ERR_FAILED);
    EXPECT_EQ(splitter.GetNextData(nullptr, 0), UMC_ERR_FAILED);
    // Without data the rounds commit empty samples: UMC_OK with nothing in them. (Both tracks
    // are taken, as the player does: the one thread waits while either buffer is full.)
    for (int i = 0; i < 2 * static_cast<int>(RawSplitter::kBufferSamples); ++i) {
        for (uint32_t track = 0; track < 2; ++track) {
            ASSERT_EQ(test::NextSample(splitter, track, data), UMC_OK);
            EXPECT_EQ(data.GetDataSize(), 0u);
        }
    }
}

// A track's consumer that found nothing waits for the reading thread's news, under bounds far
// beyond the watchdog: a sample with content delivered to that track, or a stop.
TEST_F(SplitterHandOut, WaitForSampleEndsWithADeliveryOrAStop) {
    ScriptedSplitter splitter(m_clock);
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    constexpr uint32_t kAudio = RawSplitter::kAudioTrack;
    EXPECT_EQ(splitter.WaitForSample(2, 0), UMC_ERR_FAILED);
    EXPECT_EQ(splitter.WaitForSample(kAudio, 0), UMC_ERR_TIMEOUT);  // empty rounds bring no news

    m_reader.Push(Sample(7));
    EXPECT_EQ(splitter.WaitForSample(kAudio, 600'000), UMC_OK);
    MediaData data;
    ASSERT_EQ(test::NextFilled(splitter, kAudio, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), std::vector<uint8_t>(ScriptedSplitter::kAudioBytes, 7));
    EXPECT_EQ(splitter.WaitForSample(kAudio, 0), UMC_ERR_TIMEOUT);  // the news was taken

    Status waited = UMC_ERR_FAILED;
    std::thread consumer([&] { waited = splitter.WaitForSample(kAudio, 600'000); });
    EXPECT_EQ(splitter.Stop(), UMC_OK);
    consumer.join();
    EXPECT_EQ(waited, UMC_OK);
}

TEST_F(SplitterHandOut, EverySampleOnceAndCheckLeavesItInPlace) {
    // An empty round first: looking at it must not use it up.
    ScriptedSplitter splitter(m_clock, {{}, Sample(1), Sample(2), Sample(3)});
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    MediaData data;
    ASSERT_EQ(splitter.CheckNextData(&data, 0), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 0u);
    ASSERT_EQ(splitter.CheckNextData(&data, 0), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 0u);
    ASSERT_EQ(test::NextSample(splitter, 0, data), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 0u);

    MediaData checked;
    ASSERT_EQ(test::CheckNext(splitter, 0, checked), UMC_OK);
    ASSERT_EQ(test::NextSample(splitter, 0, data), UMC_OK);
    EXPECT_EQ(data.GetDataPointer(), checked.GetDataPointer());
    EXPECT_EQ(test::BytesOf(data), Sample(1));
    EXPECT_EQ(data.GetTime(), 0.0);
    ASSERT_EQ(test::NextSample(splitter, 0, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), Sample(2));
    EXPECT_EQ(data.GetTime(), 1.0);

    // The audio track has its own samples of the same rounds.
    ASSERT_EQ(test::NextSample(splitter, 1, data), UMC_OK);
    EXPECT_EQ(data.GetDataSize(), 0u);
    ASSERT_EQ(test::NextSample(splitter, 1, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), std::vector<uint8_t>(ScriptedSplitter::kAudioBytes, 1));
}

using SplitterStop = SplitterFixture;

TEST_F(SplitterStop, EmptiesTheBuffersAndRunGoesOnFromTheReader) {
    // Data is pushed while no thread reads: the one thread waits while either buffer is full,
    // and this test takes only video.
    ScriptedSplitter splitter(m_clock);
    EXPECT_EQ(splitter.StopThreads(), UMC_OK);  // never ran: already stopped
    m_reader.Push(Sample(7));
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    MediaData data;
    ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), Sample(7));

    EXPECT_EQ(splitter.StopThreads(), UMC_OK);
    EXPECT_FALSE(splitter.Running());
    EXPECT_EQ(splitter.GetNextData(&data, 0), UMC_ERR_NOT_ENOUGH_DATA);  // emptied, not ended
    EXPECT_EQ(splitter.GetNextData(&data, 1), UMC_ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(splitter.Stop(), UMC_OK);

    m_reader.Push(Sample(8));
    ASSERT_EQ(splitter.Run(), UMC_OK);
    EXPECT_TRUE(splitter.Running());
    EXPECT_EQ(splitter.Run(), UMC_OK);  // already running
    ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), Sample(8));
}

using SplitterInit = SplitterFixture;

TEST_F(SplitterInit, RefusalsAndASecondInit) {
    ScriptedSplitter splitter(m_clock);
    EXPECT_EQ(splitter.Init(nullptr, nullptr, true), UMC_ERR_NULL_PTR);
    SplitterParams noReader;
    EXPECT_EQ(splitter.Init(&noReader, nullptr, true), UMC_ERR_NULL_PTR);
    EXPECT_EQ(splitter.Run(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(splitter.SetRate(1.0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(splitter.UpdateRate(1.0), UMC_ERR_NOT_INITIALIZED);

    ScriptedSplitter failing(m_clock, {}, false, true);
    EXPECT_EQ(InitSplitter(failing), UMC_ERR_FAILED);
    SplitterInfo* info = nullptr;
    ASSERT_EQ(failing.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info, nullptr);

    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    ASSERT_EQ(splitter.GetInfo(&info), UMC_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_splitter_flags, 3u);
    EXPECT_EQ(info->m_nOfTracks, 2u);
    EXPECT_EQ(info->m_ppTrackInfo[0]->m_Type, TRACK_YUV);
    EXPECT_EQ(info->m_ppTrackInfo[1]->m_Type, TRACK_PCM);
    EXPECT_EQ(info->m_ppTrackInfo[1]->m_PID, 1u);
    EXPECT_EQ(info->m_ppTrackInfo[0]->m_isSelected.load(), 1);
    ByteVectorReader other;
    SplitterParams again;
    again.m_pDataReader = &other;
    EXPECT_EQ(splitter.Init(&again, nullptr, true), UMC_OK);  // changes nothing
    SplitterInfo* same = nullptr;
    splitter.GetInfo(&same);
    EXPECT_EQ(same, info);
}

// Close forgets that the splitter was initialised: a later Init builds everything again
// instead of answering UMC_OK over nothing.
TEST_F(SplitterInit, InitAfterCloseInitialisesAgain) {
    ScriptedSplitter splitter(m_clock);
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    ASSERT_EQ(splitter.Close(), UMC_OK);
    EXPECT_FALSE(splitter.IsInitialised());
    SplitterInfo* info = nullptr;
    splitter.GetInfo(&info);
    EXPECT_EQ(info, nullptr);
    MediaData data;
    EXPECT_EQ(splitter.GetNextData(&data, 0), UMC_ERR_FAILED);

    m_reader.Push(Sample(9));
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    splitter.GetInfo(&info);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), Sample(9));
}

using SplitterRates = SplitterFixture;

TEST_F(SplitterRates, DurationsByLiveFlag) {
    struct Case {
        bool live;
        double video;
        double audio;
        double info;
    };
    const Case cases[] = {{true, -1.0, -1.0, -1.0}, {false, 10.543972, 0.0, 10.543972}};
    for (const Case& c : cases) {
        ScriptedSplitter splitter(m_clock);
        ASSERT_EQ(InitSplitter(splitter, c.live), UMC_OK);
        SplitterInfo* info = nullptr;
        splitter.GetInfo(&info);
        EXPECT_EQ(info->m_ppTrackInfo[0]->GetVideoInfo()->Duration, c.video);
        EXPECT_EQ(info->m_ppTrackInfo[1]->GetAudioInfo()->Duration, c.audio);
        EXPECT_EQ(info->m_dDuration, c.info);
    }
}

TEST_F(SplitterRates, SetRateStopsAndUpdateRateGoesOn) {
    ScriptedSplitter splitter(m_clock);
    m_reader.Push(Sample(4));
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    SplitterInfo* info = nullptr;
    splitter.GetInfo(&info);
    EXPECT_EQ(info->m_dRate.load(), 1.0);

    EXPECT_EQ(splitter.UpdateRate(1.005), UMC_OK);
    EXPECT_EQ(info->m_dRate.load(), 1.005);
    EXPECT_TRUE(splitter.Running());
    MediaData data;
    ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);

    EXPECT_EQ(splitter.SetRate(1.5), UMC_OK);
    EXPECT_EQ(info->m_dRate.load(), 1.0);
    EXPECT_FALSE(splitter.Running());
    EXPECT_EQ(splitter.SetRate(-2.7), UMC_OK);
    EXPECT_EQ(info->m_dRate.load(), -2.0);

    EXPECT_EQ(splitter.Tick(0), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(splitter.SetTimePosition(1.0), UMC_ERR_NOT_IMPLEMENTED);
    double position = 5.0;
    EXPECT_EQ(splitter.GetTimePosition(position), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(splitter.SetInvalidBreak(0x101), UMC_OK);  // low byte only
}

using SplitterEnableTrack = SplitterFixture;

// A deselected track's samples are dropped by the one reading thread: it never waits for room in
// a buffer nobody drains, and EnableTrack never waits for the thread.
TEST_F(SplitterEnableTrack, DeselectedAudioDoesNotHoldUpVideo) {
    ScriptedSplitter splitter(m_clock);
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    EXPECT_EQ(splitter.EnableTrack(2, 0), UMC_ERR_FAILED);
    EXPECT_EQ(splitter.EnableTrack(1, 1), UMC_OK);  // already selected
    EXPECT_EQ(splitter.EnableTrack(1, 0), UMC_OK);
    SplitterInfo* info = nullptr;
    splitter.GetInfo(&info);
    EXPECT_EQ(info->m_ppTrackInfo[1]->m_isSelected.load(), 0);
    EXPECT_TRUE(splitter.Running());
    MediaData data;
    EXPECT_EQ(splitter.GetNextData(&data, 1), UMC_ERR_FAILED);

    // Many more rounds than the audio buffer holds.
    constexpr int kSamples = 3 * static_cast<int>(RawSplitter::kBufferSamples);
    for (int i = 0; i < kSamples; ++i) m_reader.Push(Sample(static_cast<uint8_t>(i)));
    for (int i = 0; i < kSamples; ++i) {
        ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
        EXPECT_EQ(test::BytesOf(data), Sample(static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(splitter.Close(), UMC_OK);
}

TEST_F(SplitterEnableTrack, DeselectingWhileTheThreadWaitsForRoom) {
    // Nobody takes audio, so the thread ends up waiting for room in the audio buffer. The data is
    // there before the first round, so the rounds until then all carry samples.
    for (int i = 0; i < 2 * static_cast<int>(RawSplitter::kBufferSamples); ++i)
        m_reader.Push(Sample(static_cast<uint8_t>(i)));
    ScriptedSplitter splitter(m_clock);
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    MediaData data;
    for (int i = 0; i < static_cast<int>(RawSplitter::kBufferSamples) / 2; ++i)
        ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
    EXPECT_EQ(splitter.EnableTrack(1, 0), UMC_OK);
    for (int i = static_cast<int>(RawSplitter::kBufferSamples) / 2;
         i < 2 * static_cast<int>(RawSplitter::kBufferSamples); ++i) {
        ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
        EXPECT_EQ(test::BytesOf(data), Sample(static_cast<uint8_t>(i)));
    }
}

using SplitterPriming = SplitterFixture;

// A reading thread that waits in its read for data that does not come (the retrying read waits
// without limit while invalid-break is off) delivers nothing: Init returns once the priming bound
// has passed on the splitter's clock, with the thread still running. Each look at the clock moves
// it on by a tenth of the bound, so that the waits between the looks, bounded in real time, are few.
TEST_F(SplitterPriming, IsBoundedInTime) {
    test::SteppingClock clock(RawSplitter::kPrimingBoundMs / 10);
    ScriptedSplitter splitter(clock, {}, true);
    ASSERT_FALSE(m_reader.GetInvalidBreak());
    ASSERT_EQ(InitSplitter(splitter), UMC_OK);
    EXPECT_GT(clock.milliseconds(), RawSplitter::kPrimingBoundMs);
    EXPECT_TRUE(splitter.Running());
    MediaData data;
    EXPECT_EQ(splitter.GetNextData(&data, 0), UMC_ERR_NOT_ENOUGH_DATA);
    m_reader.Push(Sample(5));
    ASSERT_EQ(test::NextFilled(splitter, 0, data), UMC_OK);
    EXPECT_EQ(test::BytesOf(data), Sample(5));
    // As the player does before it stops a splitter: the reader's stop frees the waiting read.
    m_reader.SetStop(true);
    EXPECT_EQ(splitter.Close(), UMC_OK);
}

}  // namespace
}  // namespace UMC
