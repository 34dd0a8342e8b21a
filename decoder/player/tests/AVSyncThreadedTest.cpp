// The player's threads on the fake pipeline and the fake clock: events, image bits, blue back
// after 2 s without data, the null clock, VS mode, the late-picture skip, stops while paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "PlayerFixture.h"
#include "Watchdog.h"

namespace player::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kFrameBytes = 16 * 8 * 4;

struct DeliveredFrame {
    int64_t index;
    uint8_t firstByte;
    int32_t size;
    bool operator==(const DeliveredFrame&) const = default;
};

std::mutex g_FramesMutex;
std::vector<DeliveredFrame> g_Frames;  // guarded by g_FramesMutex

void CollectFrame(ImageBitsFrame* frame) {
    {
        std::lock_guard lock(g_FramesMutex);
        g_Frames.push_back({frame->FrameIndex, frame->Bits[0], frame->Size});
    }
    delete[] frame->Bits;
    delete frame;
}

Sample Picture(uint8_t value, double time) { return {std::vector<uint8_t>(64, value), time}; }

Sample Pcm(int16_t peak, double time) {
    std::vector<int16_t> samples(1920 * 2, 0);
    samples[10] = peak;
    samples[11] = static_cast<int16_t>(-peak / 2);
    Sample s{std::vector<uint8_t>(samples.size() * 2), time};
    std::memcpy(s.bytes.data(), samples.data(), s.bytes.size());
    return s;
}

bool HasEvent(PlayerFixture& f, int32_t code) {
    return f.window.waitFor(
        [code](const std::vector<plat::RecordedMessage>& messages) {
            for (const auto& m : messages)
                if (m.message == kEventMessage && static_cast<int32_t>(m.wParam) == code) return true;
            return false;
        },
        20000);
}

TEST(AVSyncThreads, PicturesAndSoundPlayWithTheirEventsInOrder) {
    testsupport::Watchdog watchdog(60s);
    {
        std::lock_guard lock(g_FramesMutex);
        g_Frames.clear();
    }
    PlayerFixture f;
    f.player->SetImageBitsCallback(&CollectFrame);
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeSplitter& splitter = *f.factories->splitterMade;
    f.factories->audioRenderMade->time = 0.2;  // the pictures are due: none waits
    for (uint8_t i = 0; i < 5; ++i) splitter.Queue(0, Picture(static_cast<uint8_t>(i + 1), i * 0.04));
    for (int i = 0; i < 3; ++i) splitter.Queue(1, Pcm(static_cast<int16_t>(1000 * (i + 1)), 0.3 + i * 0.04));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    EXPECT_TRUE(f.player->IsPlaying());
    ASSERT_TRUE(f.journal.waitFor("render", 5));
    ASSERT_TRUE(HasEvent(f, DECN_AUDIO_STARTED));
    ASSERT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_FALSE(f.player->IsPlaying());

    std::vector<int32_t> codes = f.EventCodes();
    ASSERT_GE(codes.size(), 6u);
    EXPECT_EQ(codes.front(), DECN_INIT_DONE);
    EXPECT_EQ(codes.back(), DECN_STOPPED);
    auto position = [&](int32_t code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    EXPECT_LT(position(DECN_VIDEO_STARTED), position(DECN_VIDEO_ENDED));
    EXPECT_LT(position(DECN_AUDIO_STARTED), position(DECN_AUDIO_ENDED));
    EXPECT_LT(position(DECN_AUDIO_ENDED), position(DECN_STOPPED));

    std::lock_guard lock(g_FramesMutex);
    ASSERT_GE(g_Frames.size(), 5u);
    for (int64_t i = 0; i < 5; ++i)
        EXPECT_EQ(g_Frames[i], (DeliveredFrame{i, static_cast<uint8_t>(i + 1), kFrameBytes}));
}

TEST(AVSyncThreads, RenderedPicturesKeepTheirOrderAndTheSoundItsPeaks) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeSplitter& splitter = *f.factories->splitterMade;
    f.factories->audioRenderMade->time = 100.0;  // everything was heard long ago
    for (uint8_t i = 0; i < 4; ++i) splitter.Queue(0, Picture(1, 99.9 + i * 0.04));
    for (int i = 0; i < 3; ++i) splitter.Queue(1, Pcm(static_cast<int16_t>(1000 * (i + 1)), i * 0.04));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 4));
    // The three chunks reach the render; each one's peaks are released as the next is heard.
    ASSERT_TRUE(f.factories->audioRenderMade->waitForPieces(3));
    const std::vector<double> rendered = f.factories->videoRenderMade->Rendered();
    ASSERT_GE(rendered.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rendered[i], 99.9 + static_cast<double>(i) * 0.04);
    f.player->Stop();
    PlayerStat stat;
    f.player->GetStat(&stat);
    EXPECT_EQ(stat.LevelUpdated, 1);
    EXPECT_EQ(stat.LeftPeak, 3000);
    EXPECT_EQ(stat.RightPeak, 1500);
    EXPECT_EQ(stat.RenderedFrames, 4u);
    EXPECT_EQ(stat.DecodedFrames, 4u);
}

// A live start that shows from a later time than its data begins (a group of pictures decoded from
// its start): the pictures and the sound before that time are dropped, the rest play in order.
TEST(AVSyncThreads, ALiveStartDropsThePicturesAndSoundBeforeItsTime) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    f.player->SetLiveShowFrom(0.2);
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.player->GetLiveShowFrom(), -1.0);  // the build took it; the next starts afresh
    FakeSplitter& splitter = *f.factories->splitterMade;
    FakeAudioRender& audio = *f.factories->audioRenderMade;
    audio.time = 0.9;  // every picture is due
    for (uint8_t i = 0; i < 10; ++i) splitter.Queue(0, Picture(static_cast<uint8_t>(i + 1), i * 0.04));
    for (int i = 0; i < 4; ++i) splitter.Queue(1, Pcm(static_cast<int16_t>(1000 * (i + 1)), i * 0.1));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 5));
    ASSERT_TRUE(audio.waitForPieces(2));
    const std::vector<double> rendered = f.factories->videoRenderMade->Rendered();
    ASSERT_GE(rendered.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(rendered[i], 0.2 + static_cast<double>(i) * 0.04, 1e-9) << i;
    EXPECT_EQ(audio.Pieces(), 2u);
    int16_t peak = 0;
    const std::vector<uint8_t> first = audio.Piece(0);
    ASSERT_GE(first.size(), 22u);
    std::memcpy(&peak, first.data() + 20, sizeof peak);
    EXPECT_EQ(peak, 3000);
    f.player->Stop();
}

// A live source whose time goes back (a looping tape, a camcorder's new recording): the peaks
// queued before the jump can never be matched with the clock again; they go to the meter at the
// jump, and the sound after it keeps the meter going.
TEST(AVSyncThreads, PeaksKeepComingAfterTheSoundsTimeGoesBack) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeSplitter& splitter = *f.factories->splitterMade;
    FakeAudioRender& render = *f.factories->audioRenderMade;
    render.time = 100.0;
    splitter.Queue(1, Pcm(1000, 101.0));  // not heard yet
    splitter.Queue(1, Pcm(2000, 101.04));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(render.waitForPieces(2));
    PlayerStat stat;
    f.player->GetStat(&stat);
    EXPECT_EQ(stat.LeftPeak, 0);

    splitter.Queue(1, Pcm(3000, 0.0));  // the time went back
    splitter.Queue(1, Pcm(500, 0.04));
    ASSERT_TRUE(render.waitForPieces(4));
    f.player->GetStat(&stat);
    EXPECT_EQ(stat.LeftPeak, 3000);
    // The meter takes the peaks and halves them; the next sound raises them again.
    f.player->PutLevel(0, 0, 0);
    splitter.Queue(1, Pcm(1200, 0.08));
    splitter.Queue(1, Pcm(800, 0.12));
    ASSERT_TRUE(render.waitForPieces(6));
    f.player->Stop();
    f.player->GetStat(&stat);
    EXPECT_EQ(stat.LevelUpdated, 1);
    EXPECT_GE(stat.LeftPeak, 500);
}

// A splitter without data answers "no data yet" or, as the raw splitters do, hands out empty samples.
class AVSyncBlueBack : public ::testing::TestWithParam<bool> {};

TEST_P(AVSyncBlueBack, AfterTwoSecondsWithoutDataAndOffWithData) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.factories->splitterMade->emptyWhenIdle = GetParam();
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("video try"));
    f.clock.advanceMs(2000);
    f.journal.waitFor("video try", f.journal.count("video try") + 2);
    EXPECT_FALSE(f.player->GetBlueBack());  // 2000 ms is not yet more than 2000 ms
    f.clock.advanceMs(1);
    // The volume follows the state: silent under blue back, the chosen volume after it.
    ASSERT_TRUE(f.journal.waitFor("volume 0.00"));
    EXPECT_TRUE(f.player->GetBlueBack());

    f.factories->splitterMade->Queue(0, Picture(7, 0.0));
    ASSERT_TRUE(f.journal.waitFor("volume 0.80"));
    EXPECT_FALSE(f.player->GetBlueBack());
    f.player->Stop();
}

// A live source that stopped: the pictures the decoder still holds for reordering come out before
// blue back goes on, and data afterwards plays as before. Without word from the splitter they come
// when the no-data timer fires; a splitter that tells the source stopped sending has them out at
// once, with no time passing, and blue back still waits for its time without data, counted from
// before the quiet.
class AVSyncStoppedSource : public ::testing::TestWithParam<bool> {};

TEST_P(AVSyncStoppedSource, HandsOutTheDecodersPicturesBeforeBlueBack) {
    testsupport::Watchdog watchdog(60s);
    const bool toldQuiet = GetParam();
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.factories->videoDecoderMade->held = 2;
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("video try"));
    if (toldQuiet) {
        f.clock.advanceMs(1000);
        f.factories->splitterMade->FallQuiet();
        ASSERT_TRUE(f.journal.waitFor("video drained", 2));
        EXPECT_FALSE(f.player->GetBlueBack());
        f.clock.advanceMs(1001);
    } else {
        f.clock.advanceMs(2001);
    }
    ASSERT_TRUE(f.journal.waitFor("video blue back on"));
    const std::vector<std::string> entries = f.journal.entries();
    const auto blueBack = std::find(entries.begin(), entries.end(), "video blue back on");
    EXPECT_EQ(std::count(entries.begin(), blueBack, "video drained"), 2);
    EXPECT_EQ(f.factories->videoDecoderMade->held.load(), 0);

    f.factories->splitterMade->Queue(0, Picture(7, 0.0));
    ASSERT_TRUE(f.journal.waitFor("video blue back off"));
    f.player->Stop();
}

INSTANTIATE_TEST_SUITE_P(Splitters, AVSyncStoppedSource, ::testing::Bool(), [](const auto& test) {
    return test.param ? std::string("ToldTheSourceStopped") : std::string("Silent");
});

INSTANTIATE_TEST_SUITE_P(IdleSplitters, AVSyncBlueBack, ::testing::Bool(), [](const auto& test) {
    return test.param ? std::string("EmptySamples") : std::string("NoDataYet");
});

TEST(AVSyncThreads, WithoutSoundANullClockStartsAtTheFirstPicture) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f({true, false, SmallVideo(), StereoPcm()});
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_FALSE(f.player->HasAudioRender());
    FakeSplitter& splitter = *f.factories->splitterMade;
    for (int i = 0; i < 3; ++i) splitter.Queue(0, Picture(1, 5.0 + i * 0.04));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 3));
    EXPECT_EQ(f.journal.count("clock render"), 1u);  // made once, not each round
    EXPECT_DOUBLE_EQ(f.factories->clockStart.load(), 5.0);
    EXPECT_TRUE(f.player->HasAudioRender());
    f.player->Stop();
    EXPECT_FALSE(f.player->HasAudioRender());
}

TEST(AVSyncThreads, VSModeShowsEachPictureWithoutWaitingOrSkipping) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.player->SetVSMode(true);
    FakeSplitter& splitter = *f.factories->splitterMade;
    // Far ahead of the sound and far behind: neither is waited for nor skipped.
    for (int i = 0; i < 4; ++i) splitter.Queue(0, Picture(1, 0.5 + i * 0.04));
    for (int i = 0; i < 10; ++i) splitter.Queue(0, Picture(1, 0.0));
    f.factories->audioRenderMade->time = 0.3;
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 14));
    f.player->Stop();
    EXPECT_GE(f.journal.count("show last"), 14u);
    EXPECT_EQ(f.journal.count("reset skip"), 0u);
    EXPECT_EQ(f.journal.count("skip"), 0u);
}

TEST(AVSyncThreads, SevenLateRoundsInARowSkipOnePicture) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeSplitter& splitter = *f.factories->splitterMade;
    for (int i = 0; i < 15; ++i) splitter.Queue(0, Picture(1, 0.0));
    f.factories->audioRenderMade->time = 0.5;  // half a second late, less than a resync
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 15));
    f.player->Stop();
    EXPECT_EQ(f.journal.count("skip"), 2u);
    EXPECT_EQ(f.journal.count("reset skip"), 0u);
}

TEST(AVSyncThreads, ARenderThatWritesAFileTakesEveryLatePicture) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.factories->videoRenderMade->takesEveryPicture.store(true);
    FakeSplitter& splitter = *f.factories->splitterMade;
    for (int i = 0; i < 15; ++i) splitter.Queue(0, Picture(1, 0.0));
    f.factories->audioRenderMade->time = 0.5;  // as late as where a display skips
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 15));
    f.player->Stop();
    EXPECT_EQ(f.journal.count("skip"), 0u);
}

// The audio thread waits for room in a paused render: Stop un-pauses it and every wait watches the
// stop flag.
TEST(AVSyncThreads, StopWhilePausedReturns) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_EQ(f.player->Pause(), UMC::UMC_OK);
    EXPECT_TRUE(f.factories->audioRenderMade->paused.load());
    f.factories->splitterMade->Queue(1, Pcm(100, 0.0));
    f.factories->splitterMade->Queue(0, Picture(1, 0.0));
    ASSERT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_FALSE(f.player->IsPlaying());
    EXPECT_EQ(f.EventCodes().back(), DECN_STOPPED);
}

TEST(AVSyncThreads, StopWhilePausedWithoutSoundReturns) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f({true, false, SmallVideo(), StereoPcm()});
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeSplitter& splitter = *f.factories->splitterMade;
    for (int i = 0; i < 12; ++i) splitter.Queue(0, Picture(1, 0.0));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("render", 12));  // all shown: the sync thread waits for the next
    ASSERT_EQ(f.player->Pause(), UMC::UMC_OK);
    splitter.Queue(0, Picture(1, 0.0));
    ASSERT_TRUE(f.journal.waitFor("show last"));  // the sync thread holds in its pause
    ASSERT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_FALSE(f.player->IsPlaying());
    // A held preview is no render failure: the decoder keeps its buffer while the preview waits.
    const std::vector<int32_t> codes = f.EventCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), DECN_VIDEO_RENDER_FAILED), 0);
}

TEST(AVSyncThreads, ADecodeErrorIsReportedAndPlayingGoesOn) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f({true, false, SmallVideo(), StereoPcm()});
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.factories->videoDecoderMade->decodeStatus = UMC::UMC_ERR_FAILED;
    f.factories->splitterMade->Queue(0, Picture(1, 0.0));
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(HasEvent(f, DECN_DECODE_ERROR));
    f.factories->videoDecoderMade->decodeStatus = UMC::UMC_OK;
    f.factories->splitterMade->Queue(0, Picture(2, 0.0));
    ASSERT_TRUE(f.journal.waitFor("render"));
    f.player->Stop();
}

// The decoder's last held picture comes out, and the end mark follows the pictures into the render,
// so the sync thread shows them all and then sees the video end (a played file can end).
TEST(AVSyncThreads, AtTheEndOfTheSourceEveryPictureIsShownAndStopReturns) {
    testsupport::Watchdog watchdog(60s);
    PlayerFixture f({true, false, SmallVideo(), StereoPcm()});
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    f.factories->videoDecoderMade->held = 1;
    for (int i = 0; i < 3; ++i) f.factories->splitterMade->Queue(0, Picture(1, i * 0.001));
    f.factories->splitterMade->End(0);
    ASSERT_EQ(f.player->Start(0, 0, 0), UMC::UMC_OK);
    ASSERT_TRUE(f.journal.waitFor("video end mark"));
    EXPECT_EQ(f.factories->videoRenderMade->Rendered(),
              (std::vector<double>{0.0, 0.001, 0.002, FakeVideoDecoder::kDrainedTime}));
    EXPECT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_FALSE(f.player->IsPlaying());
}

}  // namespace
}  // namespace player::test
