#include "BasicAudioRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

#include "AudioRenderFixture.h"
#include "FakeClock.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

// A render whose device answers SendFrame from a script and records what it was sent.
class ScriptedAudioRender : public BasicAudioRender {
public:
    using BasicAudioRender::BasicAudioRender;
    ~ScriptedAudioRender() override { Close(); }

    struct Sent {
        double start, end;
        size_t bytes;
    };

    Status SendFrame(MediaData* in) override {
        std::lock_guard lock(m_Mutex);
        double start = 0, end = 0;
        in->GetTime(start, end);
        m_Sent.push_back({start, end, in->GetDataSize()});
        const Status status = m_Script.empty() ? UMC_OK : m_Script.front();
        if (!m_Script.empty()) m_Script.pop_front();
        m_Cond.notify_all();
        return status;
    }
    Status DrainBuffer() override {
        std::lock_guard lock(m_Mutex);
        ++m_Drains;
        m_Cond.notify_all();
        return UMC_OK;
    }
    double GetTimeTick() override { return 1.5; }
    float SetVolume(float) override { return 0; }
    float GetVolume() override { return 0; }
    int32_t GetRenderType() override { return 0; }

    void Script(std::initializer_list<Status> statuses) {
        std::lock_guard lock(m_Mutex);
        m_Script.insert(m_Script.end(), statuses);
    }
    std::vector<Sent> AwaitSent(size_t count) {
        std::unique_lock lock(m_Mutex);
        m_Cond.wait(lock, [&] { return m_Sent.size() >= count; });
        return m_Sent;
    }
    int Drains() {
        std::lock_guard lock(m_Mutex);
        return m_Drains;
    }
    void AwaitDrain() {
        std::unique_lock lock(m_Mutex);
        m_Cond.wait(lock, [&] { return m_Drains > 0; });
    }
    int DataWaits() const { return m_DataWaits.load(); }
    double Spb() const { return SecondsPerByte(); }
    void EndThread() { EndRenderThread(); }
    LinearBuffer& Input() { return m_DataBuffer; }

protected:
    void WaitForData() override {
        ++m_DataWaits;
        BasicAudioRender::WaitForData();
    }

private:
    std::atomic<int> m_DataWaits{0};
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<Sent> m_Sent;     // guarded by m_Mutex
    std::deque<Status> m_Script;  // guarded by m_Mutex
    int m_Drains = 0;             // guarded by m_Mutex
};

struct BasicAudioRenderThreaded : ::testing::Test {
    testsupport::Watchdog watchdog{60s};
    plat::FakeClock clock{1000};
    test::RenderParams rp;
    ScriptedAudioRender render{clock};
};

TEST_F(BasicAudioRenderThreaded, InitTakesTheFormatOfAudioRenderParamsOnly) {
    EXPECT_EQ(render.Init(nullptr), UMC_ERR_NULL_PTR);
    MediaReceiverParams other;
    EXPECT_EQ(render.Init(&other), UMC_ERR_NULL_PTR);
    test::RenderParams zero(test::StreamInfo(2, 0));
    EXPECT_EQ(render.Init(&zero.params), UMC_ERR_FAILED);
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    EXPECT_DOUBLE_EQ(render.Spb(), 1.0 / 192000);
    // Input pieces of two PCM frames (2 x 4096 bytes) fit.
    EXPECT_EQ(test::Feed(render, std::vector<uint8_t>(8192), 1.0), UMC_OK);
    EXPECT_EQ(render.SetParams(&other, 0), UMC_ERR_NULL_PTR);
    EXPECT_EQ(render.SetParams(&zero.params, 0), UMC_ERR_FAILED);
    EXPECT_DOUBLE_EQ(render.Spb(), 1.0 / 192000);
}

TEST_F(BasicAudioRenderThreaded, RefusedPieceIsDroppedOtherFailuresEndTheThreadWithThePieceKept) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    render.Script({UMC_OK, UMC_ERR_FAILED, UMC_OK, UMC_ERR_INVALID_STREAM});
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.0 + k * 0.01), UMC_OK);
    const auto sent = render.AwaitSent(4);
    render.EndThread();
    ASSERT_EQ(render.AwaitSent(0).size(), 4u);
    // Each piece once, in order, stamped with its end: the refused one was dropped, not repeated.
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(sent[k].start, 1.0 + k * 0.01);
        EXPECT_DOUBLE_EQ(sent[k].end, 1.0 + k * 0.01 + 1920.0 / 192000);
        EXPECT_EQ(sent[k].bytes, 1920u);
    }
    // The piece of the failure is still the next one in the input.
    MediaData next;
    ASSERT_EQ(render.Input().LockOutputBuffer(&next), UMC_OK);
    EXPECT_DOUBLE_EQ(next.GetTime(), 1.03);
    render.Input().UnLockOutputBuffer(&next, OutputUnlock::Keep);
    EXPECT_EQ(render.GetTime(), 1.5);  // not stopped
}

TEST_F(BasicAudioRenderThreaded, EndOfStreamDrainsAndStops) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), kTimeUnknown), UMC_OK);
    ASSERT_EQ(render.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    const auto sent = render.AwaitSent(1);
    EXPECT_EQ(sent[0].start, 0.0);  // no time: 0
    // The thread drains, marks the render stopped and ends.
    render.AwaitDrain();
    render.EndThread();
    EXPECT_EQ(render.GetTime(), -1.0);
    EXPECT_EQ(render.Drains(), 1);
    EXPECT_EQ(render.GetDelay(), 0.0);
}

TEST_F(BasicAudioRenderThreaded, StoppedRenderDoesNotDrain) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    render.Stop();
    ASSERT_EQ(render.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    EXPECT_EQ(render.GetTime(), -1.0);  // waits for the thread
    EXPECT_EQ(render.Drains(), 0);
}

TEST_F(BasicAudioRenderThreaded, NewRateAppliesAtOnceNewChannelsWhenTheClockGetsThere) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    const AudioStreamInfo rate44 = test::StreamInfo(2, 44100);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.0, &rate44), UMC_OK);
    EXPECT_DOUBLE_EQ(render.Spb(), 1.0 / 44100 / 4);
    const AudioStreamInfo six = test::StreamInfo(6, 44100);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 2.0, &six), UMC_OK);
    EXPECT_DOUBLE_EQ(render.Spb(), 1.0 / 44100 / 4);
    const AudioStreamInfo mono = test::StreamInfo(1, 44100);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 2.5, &mono), UMC_OK);  // one change at a time
    EXPECT_EQ(render.ApplyPendingFormat(1.9), UMC_ERR_FAILED);
    EXPECT_EQ(render.ApplyPendingFormat(2.0), UMC_OK);
    EXPECT_DOUBLE_EQ(render.Spb(), 1.0 / 44100 / 12);
    EXPECT_EQ(render.ApplyPendingFormat(3.0), UMC_ERR_FAILED);
    // A piece that does not describe its format changes nothing.
    const AudioStreamInfo none;
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 3.0, &none), UMC_OK);
    EXPECT_EQ(render.ApplyPendingFormat(9.0), UMC_ERR_FAILED);
}

// A producer that found the input full waits for the render thread's news of room: a piece played,
// or a stop. The waits' bounds lie far beyond the watchdog's.
TEST_F(BasicAudioRenderThreaded, APlayedPieceOrAStopTellsTheProducerOfRoom) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    EXPECT_EQ(render.WaitForRoom(0), UMC_ERR_TIMEOUT);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.0), UMC_OK);
    render.AwaitSent(1);
    EXPECT_EQ(render.WaitForRoom(600'000), UMC_OK);
    EXPECT_EQ(render.WaitForRoom(0), UMC_ERR_TIMEOUT);  // the news was taken

    Status waited = UMC_ERR_FAILED;
    std::thread producer([&] { waited = render.WaitForRoom(600'000); });
    EXPECT_EQ(render.Stop(), UMC_OK);
    producer.join();
    EXPECT_EQ(waited, UMC_OK);
}

// With nothing queued the render thread sleeps until the next piece comes; it does not look again and
// again. The pause only lets time pass in which a looking thread would have counted many waits.
TEST_F(BasicAudioRenderThreaded, AnIdleRenderThreadWaitsForTheNextPiece) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.0), UMC_OK);
    render.AwaitSent(1);
    std::this_thread::sleep_for(60ms);
    // One wait may have taken the piece's news after the piece was sent; one then sleeps.
    EXPECT_LE(render.DataWaits(), 3);
    const int idle = render.DataWaits();
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.01), UMC_OK);
    EXPECT_DOUBLE_EQ(render.AwaitSent(2)[1].start, 1.01);
    // The end of the stream wakes it as well: it drains and stops.
    ASSERT_EQ(render.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    render.AwaitDrain();
    EXPECT_LE(render.DataWaits() - idle, 3);
}

TEST_F(BasicAudioRenderThreaded, ResetEmptiesTheInputAndRendersOnAfterwards) {
    ASSERT_EQ(render.Init(&rp.params), UMC_OK);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 1.0), UMC_OK);
    render.AwaitSent(1);
    ASSERT_EQ(render.Reset(), UMC_OK);
    ASSERT_EQ(test::Feed(render, std::vector<uint8_t>(1920), 7.0), UMC_OK);
    EXPECT_DOUBLE_EQ(render.AwaitSent(2)[1].start, 7.0);
}

}  // namespace
}  // namespace UMC
