#include "WinMMAudioRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "AudioRenderFixture.h"
#include "AwaitState.h"
#include "FakeClock.h"
#include "ManualAudioBackend.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFull = WinMMAudioRender::kBufferLength;
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo

// The waveOut render on the manual backend: the test plays the output by pulling it.
struct WinMMAudioRenderThreaded : ::testing::Test {
    testsupport::Watchdog watchdog{120s};
    plat::FakeClock clock{1000};
    plat::ManualAudioBackend backend;
    test::RenderParams rp;
    std::unique_ptr<WinMMAudioRender> render;

    void Start() {
        render = std::make_unique<WinMMAudioRender>(clock, backend);
        ASSERT_EQ(render->Init(&rp.params), UMC_OK);
    }
    void TearDown() override {
        if (render) render->Close();
    }
    // The piece as the render thread would hand it over.
    static Status Send(WinMMAudioRender& r, const std::vector<uint8_t>& bytes) {
        MediaData piece(bytes.size());
        std::memcpy(piece.GetDataPointer(), bytes.data(), bytes.size());
        piece.SetDataSize(bytes.size());
        return r.SendFrame(&piece);
    }
    std::vector<uint8_t> Pull(size_t bytes) { return backend.output().pull(bytes / kFrameBytes); }
    // The render thread hands headers to the device without news of it.
    void AwaitQueued(size_t n) {
        ASSERT_TRUE(testsupport::AwaitState([&] { return render->GetDevice()->queued() == n; }))
            << render->GetDevice()->queued() << " headers queued, not " << n;
    }
};

TEST_F(WinMMAudioRenderThreaded, VolumeWords) {
    render = std::make_unique<WinMMAudioRender>(clock, backend);
    EXPECT_EQ(render->SetVolume(0.5f), 0.0f);  // no device yet
    EXPECT_EQ(render->GetVolume(), 0.0f);
    Start();
    EXPECT_EQ(render->GetDevice()->volume(), 0xFFFFFFFFu);  // full volume when the device opens
    struct Case {
        float asked;
        float answered;
        uint32_t word;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0xFFFFFFFF},  {0.5f, 0.5f, 0x7FFF7FFF},
        {0.0f, 0.0f, 0x00000000},  {2.0f, 1.0f, 0xFFFFFFFF},  // clamped: not 131070 cut to 16 bits
        {-0.5f, 0.0f, 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render->SetVolume(c.asked), c.answered) << c.asked;
        EXPECT_EQ(render->GetDevice()->volume(), c.word) << c.asked;
    }
    render->SetVolume(1.0f);
    EXPECT_EQ(render->GetVolume(), 1.0f);
}

TEST_F(WinMMAudioRenderThreaded, PlaySpeedBecomesThePlaybackRate) {
    Start();
    AudioRenderParams params;
    params.dPlaySpeed = 1.0;
    EXPECT_EQ(render->SetParams(&params), UMC_OK);  // the speed applied already
    params.dPlaySpeed = 1.005;
    EXPECT_EQ(render->SetParams(&params), UMC_ERR_FAILED);
    EXPECT_EQ(render->GetDevice()->playbackRate(), 65863u);
    // The same speed again: 0 and no device call.
    ASSERT_EQ(render->GetDevice()->setPlaybackRate(plat::WaveOutDevice::kNormalRate), plat::AudioResult::Ok);
    EXPECT_EQ(render->SetParams(&params), UMC_OK);
    EXPECT_EQ(render->GetDevice()->playbackRate(), plat::WaveOutDevice::kNormalRate);
    for (double bad : {0.0, -1.0, 1e12}) {
        params.dPlaySpeed = bad;
        EXPECT_EQ(render->SetParams(&params), UMC_ERR_FAILED) << bad;
    }
    EXPECT_EQ(render->GetDevice()->playbackRate(), plat::WaveOutDevice::kNormalRate);
    EXPECT_EQ(render->SetParams(nullptr), UMC_ERR_NULL_PTR);
}

TEST_F(WinMMAudioRenderThreaded, PiecesFillTheHeaders) {
    Start();
    EXPECT_EQ(render->GetRenderType(), WINMM_AUDIO_RENDER);
    ASSERT_EQ(Send(*render, test::Ramp(200000 / kFrameBytes, 2)), UMC_OK);
    EXPECT_EQ(render->GetCurrentHeader(), 1);
    EXPECT_EQ(render->GetFillLevel(), 200000 - int32_t(kFull));
    EXPECT_TRUE(render->GetHeader(0).flags & plat::WaveHeader::kInQueue);
    EXPECT_EQ(render->GetHeader(0).bufferLength, kFull);
    EXPECT_FALSE(render->GetHeader(1).flags & plat::WaveHeader::kInQueue);  // kept for more
    EXPECT_EQ(render->GetDevice()->queued(), 1u);
}

TEST_F(WinMMAudioRenderThreaded, ClockFromThePlayedSamples) {
    Start();
    EXPECT_EQ(render->GetTime(), 0.0);  // before the first piece
    ASSERT_EQ(test::Feed(*render, test::Ramp(1024, 2), 5.0), UMC_OK);
    EXPECT_EQ(render->GetTime(), 5.0);  // the first piece's time, nothing played yet
    for (uint32_t i = 1; i < kFull / 4096; ++i)
        ASSERT_EQ(test::Feed(*render, test::Ramp(1024, 2), 9.0), UMC_OK);
    AwaitQueued(1);
    Pull(4800 * kFrameBytes);
    EXPECT_DOUBLE_EQ(render->GetTime(), 5.1);
}

// The data runs out: the output plays silence and the clock holds at the end of what was played, as
// the sound render's does.
TEST_F(WinMMAudioRenderThreaded, ClockHoldsWhileNothingIsQueued) {
    Start();
    for (uint32_t i = 0; i < kFull / 4096; ++i)
        ASSERT_EQ(test::Feed(*render, test::Ramp(1024, 2), 5.0 + i * 1024 / 48000.0), UMC_OK);
    AwaitQueued(1);
    const double end = 5.0 + double(kFull / kFrameBytes) / 48000;
    Pull(kFull + 4800 * kFrameBytes);  // the queued header, then 0.1 s of silence
    EXPECT_DOUBLE_EQ(render->GetTime(), end);
    Pull(48000 * kFrameBytes);
    EXPECT_DOUBLE_EQ(render->GetTime(), end);
}

// The drain hands over only what was filled: a reused buffer's older sound never plays.
TEST_F(WinMMAudioRenderThreaded, DrainPlaysNoStaleSound) {
    Start();
    const std::vector<uint8_t> old = test::Ramp(kFull / kFrameBytes, 2, 1000);
    for (int i = 0; i < WinMMAudioRender::kHeaderCount; ++i) ASSERT_EQ(Send(*render, old), UMC_OK);
    EXPECT_EQ(Pull(kFull), old);  // header 0 done: free again
    const std::vector<uint8_t> last = test::Ramp(250, 2, 7);
    ASSERT_EQ(Send(*render, last), UMC_OK);
    ASSERT_EQ(render->GetCurrentHeader(), 0);
    Status drained = UMC_ERR_FAILED;
    std::thread drain([&] { drained = render->DrainBuffer(); });
    AwaitQueued(10);
    EXPECT_EQ(render->GetHeader(0).bufferLength, last.size());
    for (int i = 1; i < WinMMAudioRender::kHeaderCount; ++i) EXPECT_EQ(Pull(kFull), old);
    EXPECT_EQ(Pull(last.size()), last);
    EXPECT_EQ(Pull(kFull), std::vector<uint8_t>(kFull, 0));
    drain.join();
    EXPECT_EQ(drained, UMC_OK);
    EXPECT_EQ(render->GetDevice()->position(), 10 * kFull / kFrameBytes + last.size() / kFrameBytes);
}

// Through the render thread: what the player hands in is what plays, then silence.
TEST_F(WinMMAudioRenderThreaded, PlayedPcmEqualsWhatWasGiven) {
    Start();
    std::vector<uint8_t> given;
    const uint32_t pieces = 50;
    for (uint32_t i = 0; i < pieces; ++i) {
        const std::vector<uint8_t> piece = test::Ramp(1024, 2, 1 + i * 1024);
        given.insert(given.end(), piece.begin(), piece.end());
        AudioData data;
        ASSERT_EQ(test::LockRoom(*render, data), UMC_OK);
        std::memcpy(data.GetDataPointer(), piece.data(), piece.size());
        data.SetDataSize(piece.size());
        data.SetTime(i * 1024 / 48000.0);
        ASSERT_EQ(render->UnLockInputBuffer(&data, i + 1 == pieces ? UMC_ERR_END_OF_STREAM : UMC_OK), UMC_OK);
    }
    AwaitQueued(2);  // one full header and the drained rest
    EXPECT_EQ(Pull(given.size()), given);
    EXPECT_EQ(Pull(4096), std::vector<uint8_t>(4096, 0));
    EXPECT_EQ(render->GetDevice()->position(), given.size() / kFrameBytes);
}

// A render thread waiting for a free header (none completes while paused, or while the output is
// not played) is ended and the device closed.
TEST_F(WinMMAudioRenderThreaded, CloseWhileWaitingForAHeader) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused);
        Start();
        if (paused) {
            ASSERT_EQ(render->Pause(true), UMC_OK);
        }
        const std::vector<uint8_t> piece = test::Ramp(2048, 2);
        const size_t pieces = WinMMAudioRender::kHeaderCount * kFull / piece.size() + 2;
        for (size_t i = 0; i < pieces; ++i) ASSERT_EQ(test::Feed(*render, piece, 0.0), UMC_OK);
        AwaitQueued(WinMMAudioRender::kHeaderCount);
        EXPECT_EQ(render->GetDevice()->paused(), paused);
        EXPECT_EQ(render->Close(), UMC_OK);
        EXPECT_EQ(render->GetDevice(), nullptr);
        EXPECT_FALSE(backend.output().isOpen());
        EXPECT_EQ(render->GetTime(), -1.0);  // stopped
    }
}

TEST_F(WinMMAudioRenderThreaded, InitRefusals) {
    render = std::make_unique<WinMMAudioRender>(clock, backend);
    EXPECT_EQ(render->Init(nullptr), UMC_ERR_NULL_PTR);
    rp.params.info = test::StreamInfo(0);
    EXPECT_EQ(render->Init(&rp.params), UMC_ERR_FAILED);
    rp.params.info = test::StreamInfo();
    backend.output().setAvailable(false);
    EXPECT_EQ(render->Init(&rp.params), UMC_ERR_FAILED);
    backend.output().setAvailable(true);
    EXPECT_EQ(render->Init(&rp.params), UMC_OK);
}

}  // namespace
}  // namespace UMC
