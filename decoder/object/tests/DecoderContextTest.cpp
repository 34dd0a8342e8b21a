// The decoder object with a fake player and no monitor thread: stream kinds, pushes into the rings,
// the deferred mute, the control results and the checked play-speed change.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "DecoderContext.h"
#include "FakeClock.h"
#include "FakePlayer.h"

namespace decoder::test {
namespace {

class DecoderContextTest : public ::testing::Test {
protected:
    DecoderContextTest() {
        auto player = std::make_unique<FakePlayer>();
        m_Player = player.get();
        m_Context = std::make_unique<DecoderContext>(std::move(player), m_Clock, false);
    }
    void Create(int separate = 0) {
        ASSERT_EQ(m_Context->Create(nullptr, nullptr, 0x8003, nullptr, separate, 1), 1);
    }
    static std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
        std::vector<uint8_t> bytes(n);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }
    // The bytes waiting at `offset` are `expected`, checked in place. A wrapping ring never lets
    // its last readable byte go, so that one is checked by the count alone.
    static void ExpectWaiting(UMC::StreamRingBuffer* ring, int32_t offset,
                              const std::vector<uint8_t>& expected) {
        EXPECT_EQ(ring->GetAvailable(), offset + expected.size());
        std::vector<uint8_t> out(expected.size() - 1);
        uint32_t len = static_cast<uint32_t>(out.size());
        ASSERT_TRUE(ring->Peek(offset, out.data(), &len));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    }

    plat::FakeClock m_Clock;
    FakePlayer* m_Player = nullptr;
    std::unique_ptr<DecoderContext> m_Context;
};

TEST_F(DecoderContextTest, CreateSetsTheSettingsAndKeepsTheRingsOnASecondCreate) {
    Create();
    const PlayerSettings& s = m_Context->Settings();
    EXPECT_EQ(s.OutputColorFormat, 11);
    EXPECT_EQ(s.SplitterFlags, 3);
    EXPECT_EQ(s.DecoderFlags, 4);
    EXPECT_EQ(s.InterpolationMethod, 1);
    EXPECT_EQ(s.VideoRenderType, 1);
    EXPECT_EQ(s.AudioRenderType, 1);
    EXPECT_EQ(s.NumThreads, 0);
    EXPECT_EQ(s.SyncToAudio, 1);
    ASSERT_NE(m_Context->StreamRing(), nullptr);
    EXPECT_EQ(m_Context->StreamRing()->GetSize(), DecoderContext::kStreamRingSize);
    EXPECT_EQ(m_Context->PcmRing()->GetSize(), DecoderContext::kPcmRingSize);
    UMC::StreamRingBuffer* ring = m_Context->StreamRing();
    ASSERT_EQ(m_Context->Create(nullptr, nullptr, 0x8003, nullptr, 0, 7), 1);
    EXPECT_EQ(m_Context->StreamRing(), ring);
    EXPECT_EQ(m_Context->Settings().AudioRenderType, 0);  // an unknown render kind is none
    EXPECT_EQ(s.ppStreamRing->load(), ring);
    EXPECT_EQ(m_Context->Destroy(), 1);
    EXPECT_EQ(m_Context->StreamRing(), nullptr);
    EXPECT_EQ(m_Context->Settings().ppStreamRing, nullptr);
}

TEST_F(DecoderContextTest, FileWritersStayChosenUntilTakenBackOrCreatedAgain) {
    Create();
    ASSERT_EQ(m_Context->SetFileWriters(u"/out/pictures.raw", u"/out/sound.wav"), 1);
    const PlayerSettings& s = m_Context->Settings();
    EXPECT_EQ(s.VideoRenderType, 8);
    EXPECT_EQ(s.AudioRenderType, 6);
    EXPECT_EQ(std::u16string(s.VideoFileName), u"/out/pictures.raw");
    EXPECT_EQ(std::u16string(s.AudioFileName), u"/out/sound.wav");
    // A reset of the renders keeps them; an empty path gives the preview or sound render back.
    EXPECT_EQ(m_Context->Reset(1), 1);
    EXPECT_EQ(s.VideoRenderType, 8);
    ASSERT_EQ(m_Context->SetFileWriters(nullptr, u"/out/sound.wav"), 1);
    EXPECT_EQ(s.VideoRenderType, 1);
    EXPECT_EQ(s.AudioRenderType, 6);
    // A path the settings cannot hold whole is refused and changes nothing.
    const std::u16string tooLong(PlayerSettings::kFileNameChars, u'a');
    EXPECT_EQ(m_Context->SetFileWriters(tooLong.c_str(), nullptr), 0);
    EXPECT_EQ(s.AudioRenderType, 6);
    Create();
    EXPECT_EQ(s.VideoRenderType, 1);
    EXPECT_EQ(s.AudioRenderType, 1);
    EXPECT_EQ(s.AudioFileName[0], 0);
}

TEST_F(DecoderContextTest, SetStreamTypeTable) {
    StreamFormatRecord format{};
    format.Width = 0x10000 + 720;  // only the low 16 bits are kept
    format.Height = 480;
    format.Channels = 1;
    format.SamplesPerSec = 48000;
    format.BitsPerSample = 16;
    format.FrameRate = 29.97;
    const struct {
        int kind;
        bool withFormat;
        int result;
        int32_t systemType;
    } cases[] = {
        {1, false, 1, 0x1000},  {2, true, 1, 0x10000000},  {2, false, 0, 0x10000000},
        {3, true, 1, 0x100000}, {4, false, 0, 0x20000000}, {4, true, 0, 0x20000000},
        {9, false, 1, 0},       {1, true, 1, 0x1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_Context->SetStreamType(c.kind, c.withFormat ? &format : nullptr), c.result) << c.kind;
        EXPECT_EQ(m_Context->Settings().SystemType, c.systemType) << c.kind;
        EXPECT_TRUE(m_Player->GetStreamMode());
    }
    // The kind-3 call took the format: both channels, the width cut to 16 bits.
    m_Context->SetStreamType(3, &format);
    const UMC::StreamDescription& d = m_Context->StreamDesc();
    EXPECT_EQ(d.Valid, 1);
    EXPECT_EQ(d.Width, 720);
    EXPECT_EQ(d.Channels, 2);
    EXPECT_EQ(d.SamplesPerSec, 48000);
}

TEST_F(DecoderContextTest, SameKindLeavesTheRunningPlayerAloneAnotherStopsIt) {
    Create();
    m_Context->SetStreamType(2, nullptr);
    const std::vector<uint8_t> chunk = Counting(100);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 100, nullptr, 0), 1);
    ASSERT_EQ(m_Context->PlayStream(), 1);
    EXPECT_EQ(m_Context->SetStreamType(2, nullptr), 0);
    EXPECT_EQ(m_Player->stops, 0);
    EXPECT_EQ(m_Context->SetStreamType(1, nullptr), 1);
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Context->GetStreamingInit(), 0);
}

TEST_F(DecoderContextTest, PushedBytesArriveInOrderAcrossTheRingEnd) {
    Create();
    m_Context->SetStreamType(2, nullptr);
    // The first chunk builds the pipeline (with a reader context for the call only), the rest are pushed.
    const std::vector<uint8_t> first = Counting(1000);
    ASSERT_EQ(m_Context->SetStream(first.data(), 1000, nullptr, 0), 1);
    EXPECT_EQ(m_Player->inits, 1);
    EXPECT_TRUE(m_Player->initHadReaderContext);
    EXPECT_EQ(m_Context->Settings().pReaderContext, nullptr);
    EXPECT_FALSE(m_Player->initHadDescription);
    UMC::StreamRingBuffer* ring = m_Context->StreamRing();
    ExpectWaiting(ring, 0, first);
    ASSERT_TRUE(ring->Consume(999));
    // Nearly a whole ring, then a chunk that wraps past its end.
    const uint32_t size = ring->GetSize();
    const std::vector<uint8_t> big = Counting(size - 500, 7);
    ASSERT_EQ(m_Context->SetStream(big.data(), static_cast<int>(big.size()), nullptr, 0), 1);
    ExpectWaiting(ring, 1, big);
    ASSERT_TRUE(ring->Consume(static_cast<int64_t>(big.size())));
    const std::vector<uint8_t> wrapping = Counting(2000, 3);
    ASSERT_EQ(m_Context->SetStream(wrapping.data(), 2000, nullptr, 0), 1);
    EXPECT_EQ(m_Player->inits, 1);
    ExpectWaiting(ring, 1, wrapping);
    // A reset stops the player and empties the rings; the next chunk builds anew.
    EXPECT_EQ(m_Context->Reset(1), 1);
    EXPECT_EQ(ring->GetAvailable(), 0u);
    EXPECT_EQ(m_Context->GetStreamingInit(), 0);
    ASSERT_EQ(m_Context->SetStream(first.data(), 1000, nullptr, 0), 1);
    EXPECT_EQ(m_Player->inits, 2);
}

TEST_F(DecoderContextTest, SeparatePcmGoesToItsOwnRing) {
    Create(1);
    StreamFormatRecord format{};
    format.Width = 720;
    format.Height = 480;
    format.SamplesPerSec = 48000;
    format.BitsPerSample = 16;
    format.FrameRate = 29.97;
    ASSERT_EQ(m_Context->SetStreamType(3, &format), 1);
    const std::vector<uint8_t> video = Counting(600, 1), pcm = Counting(192, 100);
    ASSERT_EQ(m_Context->SetStream(video.data(), 600, pcm.data(), 192), 1);
    EXPECT_TRUE(m_Player->initHadDescription);
    const std::vector<uint8_t> video2 = Counting(300, 50), pcm2 = Counting(96, 200);
    ASSERT_EQ(m_Context->SetStream(video2.data(), 300, pcm2.data(), 96), 1);
    std::vector<uint8_t> expectedVideo = video, expectedPcm = pcm;
    expectedVideo.insert(expectedVideo.end(), video2.begin(), video2.end());
    expectedPcm.insert(expectedPcm.end(), pcm2.begin(), pcm2.end());
    ExpectWaiting(m_Context->StreamRing(), 0, expectedVideo);
    ExpectWaiting(m_Context->PcmRing(), 0, expectedPcm);
}

TEST_F(DecoderContextTest, LengthsTheRingsCannotTakeAreRefusedAndNotCounted) {
    Create(1);
    StreamFormatRecord format{};
    ASSERT_EQ(m_Context->SetStreamType(4, &format), 1);
    m_Player->audioRender = true;
    m_Context->SetAudioMute(1, 1);
    const std::vector<uint8_t> chunk = Counting(64);
    const int tooLong = static_cast<int>(DecoderContext::kStreamRingSize) + 1;
    const int pcmTooLong = static_cast<int>(DecoderContext::kPcmRingSize) + 1;
    EXPECT_EQ(m_Context->SetStream(chunk.data(), tooLong, nullptr, 0), 0);
    EXPECT_EQ(m_Context->SetStream(chunk.data(), 64, chunk.data(), pcmTooLong), 0);
    EXPECT_EQ(m_Context->SetStream(chunk.data(), 64, chunk.data(), -1), 0);
    EXPECT_EQ(m_Context->SetStream(chunk.data(), 64, nullptr, 64), 0);
    EXPECT_EQ(m_Player->inits, 0);
    EXPECT_EQ(m_Context->StreamRing()->GetAvailable(), 0u);
    // The refused calls did not count down the deferred mute.
    EXPECT_EQ(m_Context->SetStream(chunk.data(), 64, chunk.data(), 64), 1);
    EXPECT_EQ(m_Player->volume, 1.0f);
    EXPECT_EQ(m_Context->SetStream(chunk.data(), 64, chunk.data(), 64), 1);
    EXPECT_EQ(m_Player->volume, 0.0f);
}

TEST_F(DecoderContextTest, DeferredAndImmediateMute) {
    Create();
    m_Context->SetStreamType(2, nullptr);
    m_Player->audioRender = true;
    const std::vector<uint8_t> chunk = Counting(16);
    EXPECT_EQ(m_Context->SetAudioMute(1, 3), 0);
    EXPECT_EQ(m_Context->GetAudioMute(), 1);
    const float expected[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    for (float volume : expected) {
        m_Context->SetStream(chunk.data(), 16, nullptr, 0);
        EXPECT_EQ(m_Player->volume, volume);
    }
    EXPECT_EQ(m_Context->SetAudioVolume(0.7f), 0);  // ignored while muted
    EXPECT_EQ(m_Player->volume, 0.0f);

    // At once: the volume changes, the mute state does not.
    DecoderContext fresh(std::make_unique<FakePlayer>(), m_Clock, false);
    auto& player = static_cast<FakePlayer&>(fresh.Player());
    player.audioRender = true;
    fresh.SetAudioVolume(0.4f);
    EXPECT_EQ(fresh.SetAudioMute(1, 0), 0);
    EXPECT_EQ(player.volume, 0.0f);
    EXPECT_EQ(fresh.GetAudioMute(), 0);
    fresh.SetAudioMute(0, 0);
    EXPECT_EQ(player.volume, 1.0f);
}

TEST_F(DecoderContextTest, ControlResults) {
    Create();
    m_Context->SetStreamType(2, nullptr);
    EXPECT_EQ(m_Context->PlayStream(), 0);  // no pipeline yet
    const std::vector<uint8_t> chunk = Counting(16);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 16, nullptr, 0), 1);
    EXPECT_EQ(m_Context->GetStreamingInit(), 1);
    EXPECT_EQ(m_Context->PlayStream(), 1);
    EXPECT_EQ(m_Context->PlayStream(), 0);  // already playing
    EXPECT_EQ(m_Context->Pause(), 1);
    EXPECT_EQ(m_Context->Pause(), 1);
    m_Player->pauseResult = UMC::UMC_ERR_FAILED;
    EXPECT_EQ(m_Context->Pause(), 0);
    EXPECT_EQ(m_Context->SetVSMode(1), 1);
    EXPECT_EQ(m_Context->Settings().SyncToAudio, 0);
    EXPECT_TRUE(m_Player->GetPeakFlushRequest());
    EXPECT_EQ(m_Context->SetVSMode(1), 0);
    EXPECT_EQ(m_Context->SetVSMode(0), 1);
    EXPECT_EQ(m_Context->Settings().SyncToAudio, 1);

    m_Player->splitter = true;
    m_Player->SetSystemType(0x10000000);
    EXPECT_EQ(m_Context->SetInvalidBreak(1), 1);
    EXPECT_TRUE(m_Player->GetReader()->GetInvalidBreak());
    EXPECT_TRUE(m_Player->splitterInvalidBreak);

    EXPECT_EQ(m_Context->Stop(), 1);
    EXPECT_EQ(m_Context->Stop(), 0);  // already stopped
    m_Player->splitter = false;       // a stopped player holds no splitter
    m_Player->splitterInvalidBreak = false;
    EXPECT_EQ(m_Context->SetInvalidBreak(1), 1);
    EXPECT_FALSE(m_Player->splitterInvalidBreak);
    EXPECT_EQ(m_Context->GetStreamingInit(), 0);
}

TEST_F(DecoderContextTest, ASecondCreateWhilePlayingKeepsThePlayingState) {
    Create();
    m_Context->SetStreamType(2, nullptr);
    const std::vector<uint8_t> chunk = Counting(16);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 16, nullptr, 0), 1);
    ASSERT_EQ(m_Context->PlayStream(), 1);
    Create();
    // The player still runs: it is not started a second time over its running threads.
    EXPECT_EQ(m_Context->PlayStream(), 0);
    EXPECT_EQ(m_Player->starts, 1);
    EXPECT_EQ(m_Context->Stop(), 1);
    EXPECT_EQ(m_Context->PlayStream(), 0);  // stopped: the pipeline is gone
}

TEST_F(DecoderContextTest, PlaySpeedOncePerTenSecondsWithinRange) {
    Create();
    m_Context->MonitorStarted();
    const struct {
        int64_t secondsLater;  // after the previous row
        double speed;
        int result;
    } steps[] = {
        {5, 1.5, 0},    // within 10 s of the monitor's start
        {6, 1.5, 1},    // 11 s
        {0, 2.5, 0},    // out of range, always
        {9, 1.2, 0},    // 9 s after the last change
        {1, 1.2, 1},    // 10 s
        {20, 1.2, 0},   // the rate in force
        {0, 0.5, 1},    // the lower bound is allowed (and 10 s have passed)
        {-30, 1.0, 0},  // the clock went backwards
    };
    for (const auto& s : steps) {
        m_Clock.setWallSeconds(m_Clock.wallSeconds() + s.secondsLater);
        EXPECT_EQ(m_Context->ApplyPlaySpeed(s.speed), s.result) << s.speed;
    }
    EXPECT_EQ(m_Player->rates, (std::vector<double>{1.5, 1.2, 0.5}));
}

TEST_F(DecoderContextTest, NoSpeedChangeWithinTenSecondsOfTheCreate) {
    Create();  // no monitor thread here: the create alone starts the ten seconds
    EXPECT_EQ(m_Context->ApplyPlaySpeed(1.5), 0);
    m_Clock.setWallSeconds(m_Clock.wallSeconds() + 9);
    EXPECT_EQ(m_Context->ApplyPlaySpeed(1.5), 0);
    m_Clock.setWallSeconds(m_Clock.wallSeconds() + 1);
    EXPECT_EQ(m_Context->ApplyPlaySpeed(1.5), 1);
    EXPECT_EQ(m_Player->rates, (std::vector<double>{1.5}));
}

}  // namespace
}  // namespace decoder::test
