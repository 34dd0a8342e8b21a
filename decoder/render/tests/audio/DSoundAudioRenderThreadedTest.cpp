#include "DSoundAudioRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "AudioRenderFixture.h"
#include "AwaitState.h"
#include "FakeClock.h"
#include "ManualAudioBackend.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

constexpr double kSpb = 1.0 / 192000;  // 48 kHz, 16-bit stereo
constexpr uint32_t kWaitMs = 20000;

// The sound render on the manual backend: the test plays the output and fires the timer.
struct DSoundAudioRenderThreaded : ::testing::Test {
    testsupport::Watchdog watchdog{120s};
    plat::FakeClock clock{1000};
    plat::ManualAudioBackend backend;
    test::RenderParams rp;
    std::unique_ptr<DSoundAudioRender> render;
    // Off for the tests of what follows the start: their first piece starts the ring.
    bool prebuffer = false;

    void Start(const AudioStreamInfo& info = test::StreamInfo()) {
        rp.params.info = info;
        render = std::make_unique<DSoundAudioRender>(clock, backend);
        render->SetPrebuffer(prebuffer);
        ASSERT_EQ(render->Init(&rp.params), UMC_OK);
    }
    void TearDown() override {
        if (render) render->Close();
    }
    plat::ManualPeriodicTimer& Timer() { return backend.timer(); }
    // Waits until the render thread waits for its n-th tick.
    void AwaitWait(uint64_t n) { ASSERT_TRUE(Timer().waitForWaits(n, kWaitMs)); }
    // One tick: the render thread writes and waits for the next.
    void Step() {
        const uint64_t n = Timer().waitsEntered();
        Timer().fire();
        AwaitWait(n + 1);
    }
    std::vector<int16_t> Pull(size_t frames) {
        auto bytes = backend.output().pull(frames);
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), bytes.size());
        return s;
    }
    double Clock(uint32_t advanceMs = 11) {
        clock.advanceMs(advanceMs);  // past the clock cache
        return render->GetTime();
    }
};

TEST_F(DSoundAudioRenderThreaded, RingAndTimerFollowTheAudioFrame) {
    struct Case {
        AudioStreamInfo info;
        uint32_t ring;
        uint32_t period;
    };
    const Case cases[] = {
        // Ten frames, or as many as hold half a second: the prebuffer outlasts a push interval.
        {test::StreamInfo(2, 48000, PCM_AUDIO), 24 * 4096, 10},
        {test::StreamInfo(2, 48000, AC3_AUDIO), 16 * 6144, 16},
        {test::StreamInfo(2, 48000, MPEG1_AUDIO_L2), 21 * 4608, 12},
        {test::StreamInfo(2, 48000, MPEG2_AUDIO_L3), 42 * 2304, 6},
        {test::StreamInfo(6, 48000, PCM_AUDIO), 24 * 12288, 10},
        {test::StreamInfo(2, 8000, PCM_AUDIO), 10 * 4096, 64},
    };
    prebuffer = true;
    for (const auto& c : cases) {
        Start(c.info);
        EXPECT_EQ(render->GetSoundBuffer().GetBufferSize(), c.ring) << c.info.CodingType;
        EXPECT_EQ(render->GetTimerPeriod(), c.period) << c.info.CodingType;
        EXPECT_EQ(render->GetRenderType(), DSOUND_AUDIO_RENDER);
        render->Close();
    }
}

TEST_F(DSoundAudioRenderThreaded, InitRefusals) {
    render = std::make_unique<DSoundAudioRender>(clock, backend);
    EXPECT_EQ(render->Init(nullptr), UMC_ERR_NULL_PTR);
    AudioRenderParams noContext;
    noContext.info = test::StreamInfo();
    EXPECT_EQ(render->Init(&noContext), UMC_ERR_INIT);
    // No sound device at all: a clean failure the player reports as an audio-render failure.
    backend.output().setAvailable(false);
    EXPECT_EQ(render->Init(&rp.params), UMC_ERR_FAILED);
    EXPECT_EQ(render->Close(), UMC_OK);
}

TEST_F(DSoundAudioRenderThreaded, PiecesFillTheRingBehindThePlayCursorAndTheClockFollowsIt) {
    Start();
    const uint32_t piece = 6144;
    auto time = [](int k) { return 1.0 + k * 6144 * kSpb; };
    // Piece 7 keeps the render thread at the timer once piece 6 is written.
    for (int k = 0; k < 8; ++k)
        ASSERT_EQ(test::Feed(*render, test::Ramp(piece / 4, 2, 1 + k * piece / 4), time(k)), UMC_OK);
    // Pieces 0..5 each fill the ring up to its end in one tick; the first starts playback.
    AwaitWait(1);
    for (int k = 0; k < 6; ++k) Step();
    EXPECT_TRUE(render->GetSoundBuffer().IsPlayingYet());
    EXPECT_EQ(render->GetSoundBuffer().GetWriteOffset(), 36864u);
    // Piece 6 crosses the ring's end: 4096 bytes to the end, the rest waits for the cursor.
    Step();
    EXPECT_EQ(render->GetSoundBuffer().GetWriteOffset(), 0u);
    Pull(1024);
    Pull(1024);  // play cursor 4096, write cursor 8192
    Step();
    EXPECT_EQ(render->GetSoundBuffer().GetWriteOffset(), 2048u);
    const auto entries = render->GetTimeTable().Entries();
    ASSERT_GE(entries.size(), 3u);
    // The chunk that wrapped starts at 0 with its time advanced by the bytes before the end.
    EXPECT_EQ(entries[0].uiPos, 0u);
    EXPECT_EQ(entries[0].uiLen, 2048u);
    EXPECT_DOUBLE_EQ(entries[0].dPts, time(6) + 4096 * kSpb);
    const auto last = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.uiPos == 36864u; });
    ASSERT_NE(last, entries.end());
    EXPECT_EQ(last->uiLen, 4096u);
    EXPECT_DOUBLE_EQ(last->dPts, time(6));
    // Clock: the time at the play cursor (piece 0 at byte 4096) less the emulated latency.
    EXPECT_DOUBLE_EQ(Clock(), time(0) + 4096 * kSpb - DSBuffer::kEmulatedLatency);
}

TEST_F(DSoundAudioRenderThreaded, TwoClockReadsWithinTenMillisecondsExtrapolate) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 2.0), UMC_OK);
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 2.0 + 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    Step();
    Pull(512);
    Pull(512);  // play cursor 2048
    const double first = Clock();
    EXPECT_DOUBLE_EQ(first, 2.0 + 2048 * kSpb - DSBuffer::kEmulatedLatency);
    Pull(512);  // the cursor moves, but the device is not asked again within 10 ms
    clock.advanceMs(7);
    EXPECT_DOUBLE_EQ(render->GetTime(), first + 0.007);
    clock.advanceMs(4);
    EXPECT_DOUBLE_EQ(render->GetTime(), 2.0 + 4096 * kSpb - DSBuffer::kEmulatedLatency);
}

TEST_F(DSoundAudioRenderThreaded, ClockBelowTheLatencyReadsZero) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 0.01), UMC_OK);
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 0.01 + 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    Step();
    EXPECT_EQ(Clock(), 0.0);
    Pull(1024);
    Pull(1024);  // play cursor at 0.01 + 4096 bytes = 0.0313 s
    EXPECT_DOUBLE_EQ(Clock(), 0.01 + 4096 * kSpb - DSBuffer::kEmulatedLatency);
}

TEST_F(DSoundAudioRenderThreaded, BlueBackWritesSilenceAndDoesNotStartPlayback) {
    Start();
    render->SetBlueBack(true);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0 + k * 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    Step();
    EXPECT_FALSE(render->GetSoundBuffer().IsPlayingYet());
    EXPECT_EQ(render->GetSoundBuffer().GetWriteOffset(), 8192u);
    render->SetBlueBack(false);
    Step();  // real data now: playback starts after the silence
    EXPECT_TRUE(render->GetSoundBuffer().IsPlayingYet());
    auto heard = Pull(2049);
    EXPECT_EQ(heard[2 * 2047], 0);
    EXPECT_EQ(heard[2 * 2048], 1);
}

TEST_F(DSoundAudioRenderThreaded, PausedRenderPlaysSilenceAndKeepsItsClock) {
    Start();
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2, 1 + 2048 * k), 1.0 + k * 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    Step();
    Pull(1000);
    ASSERT_EQ(render->Pause(true), UMC_OK);
    const double paused = Clock();
    auto heard = Pull(4800);
    EXPECT_EQ(heard, std::vector<int16_t>(9600, 0));
    Step();  // the writer finds no free room while the cursors stand
    EXPECT_DOUBLE_EQ(Clock(100), paused);
    ASSERT_EQ(render->Pause(false), UMC_OK);
    heard = Pull(1);
    EXPECT_EQ(heard[0], 1001);  // goes on where it stopped
}

TEST_F(DSoundAudioRenderThreaded, SpeedChangeRetunesTheRingAndTheStreamsOwnRateDoesNotUndoIt) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0), UMC_OK);
    AwaitWait(1);
    const uint64_t generation = render->GetSoundBuffer().GetGeneration();
    // The player's double speed: the stream's rate times two.
    test::RenderParams faster(test::StreamInfo(2, 96000));
    ASSERT_EQ(render->SetParams(&faster.params, 0), UMC_OK);
    // The next piece carries the stream's own rate, as every piece does.
    const AudioStreamInfo stream = test::StreamInfo(2, 48000);
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2, 2049), 1.0 + 8192 * kSpb, &stream), UMC_OK);
    Step();
    EXPECT_EQ(render->GetSoundBuffer().GetGeneration(), generation);
    EXPECT_DOUBLE_EQ(render->GetSoundBuffer().GetSecondsPerByte(), 1.0 / 96000 / 4);
    auto heard = Pull(4);
    EXPECT_EQ(heard[2], 3);  // every other frame
    // The stream itself changes its rate while at double speed: still double speed.
    const AudioStreamInfo stream44 = test::StreamInfo(2, 44100);
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0 + 16384 * kSpb, &stream44), UMC_OK);
    EXPECT_DOUBLE_EQ(render->GetSoundBuffer().GetSecondsPerByte(), 1.0 / 88200 / 4);
    EXPECT_EQ(render->GetSoundBuffer().GetGeneration(), generation);
}

TEST_F(DSoundAudioRenderThreaded, NewRingResetsWritePositionAndTimeTable) {
    Start();
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0 + k * 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    Step();
    ASSERT_NE(render->GetSoundBuffer().GetWriteOffset(), 0u);
    const uint64_t generation = render->GetSoundBuffer().GetGeneration();
    test::RenderParams mono(test::StreamInfo(1, 48000));
    ASSERT_EQ(render->SetParams(&mono.params, 0), UMC_OK);
    EXPECT_NE(render->GetSoundBuffer().GetGeneration(), generation);
    EXPECT_EQ(render->GetSoundBuffer().GetWriteOffset(), 0u);
    EXPECT_TRUE(render->GetTimeTable().Entries().empty());
    EXPECT_FALSE(render->GetSoundBuffer().IsPlayingYet());
    // The piece being written goes on at the new ring's start, with its time.
    Step();
    const auto entries = render->GetTimeTable().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].uiPos, 0u);
    EXPECT_TRUE(render->GetSoundBuffer().IsPlayingYet());
}

TEST_F(DSoundAudioRenderThreaded, ChannelChangeWaitsForItsTimeOnTheClock) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0), UMC_OK);
    const AudioStreamInfo six = test::StreamInfo(6, 48000);
    ASSERT_EQ(test::Feed(*render, test::Ramp(1024, 6), 1.0 + 8192 * kSpb, &six), UMC_OK);
    AwaitWait(1);
    Step();
    const uint64_t generation = render->GetSoundBuffer().GetGeneration();
    Clock();  // the clock is still before the change
    EXPECT_EQ(render->GetSoundBuffer().GetGeneration(), generation);
    Pull(1024);
    Pull(1024);
    Pull(1024);  // play cursor in the second piece
    Clock();
    EXPECT_NE(render->GetSoundBuffer().GetGeneration(), generation);
    EXPECT_EQ(backend.output().format().channels, 2);
    // Ring and clock count six channels alike.
    EXPECT_DOUBLE_EQ(render->GetSoundBuffer().GetSecondsPerByte(), 1.0 / 48000 / 2 / 6);
    EXPECT_EQ(render->GetSoundBuffer().GetBufferSize() % 12, 0u);
}

TEST_F(DSoundAudioRenderThreaded, EndOfStreamDrainsThenStops) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0), UMC_OK);
    ASSERT_EQ(render->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    AwaitWait(1);
    Step();  // the piece; then the drain waits
    auto heard = Pull(2048);
    EXPECT_EQ(heard[0], 1);
    EXPECT_EQ(heard[2 * 2047], 2048);
    Step();
    EXPECT_EQ(Pull(2048), std::vector<int16_t>(4096, 0));  // silence after the data
    Step();
    // The play cursor passes the data's end: the drain ends and the render stops.
    Pull(2048);
    Timer().fire();
    EXPECT_TRUE(testsupport::AwaitState([&] { return render->GetTime() == -1.0; })) << "still playing";
    EXPECT_EQ(render->GetDelay(), 0.0);
}

// When the data runs out the ring loops on: the output hears the data once, then silence, also
// after it ran past the data's end and round the whole ring, never the old sound again.
TEST_F(DSoundAudioRenderThreaded, DataThatRanOutIsHeardOnceThenSilence) {
    Start();
    const std::vector<uint8_t> data = test::Ramp(2048, 2);  // a fifth of the ring
    ASSERT_EQ(test::Feed(*render, data, 1.0), UMC_OK);
    AwaitWait(1);
    Step();  // written; the render thread then looks for data at each tick
    std::vector<int16_t> heard;
    const size_t ringFrames = render->GetSoundBuffer().GetBufferSize() / 4;
    for (const size_t frames : {size_t{512}, size_t{2048}, ringFrames + 512}) {
        const std::vector<int16_t> pulled = Pull(frames);
        heard.insert(heard.end(), pulled.begin(), pulled.end());
        Step();
    }
    std::vector<int16_t> expected(heard.size(), 0);
    std::memcpy(expected.data(), data.data(), data.size());
    EXPECT_TRUE(heard == expected) << "old sound played again";
}

// Data comes again after the output read past the old data's end: it goes where the output reads
// next and is heard at once, not a ring's length later (the preview would stay that much further
// behind). Until then the output plays silence, also where the old data's tail lies that it read
// after the render's last look (no look comes while the render writes).
TEST_F(DSoundAudioRenderThreaded, LateDataFollowsSilenceNotTheOldTail) {
    Start();
    const std::vector<uint8_t> first = test::Ramp(2048, 2), late = test::Ramp(1000, 2, 5001);
    ASSERT_EQ(test::Feed(*render, first, 1.0), UMC_OK);
    AwaitWait(1);
    Step();  // written at 0..8192
    std::vector<int16_t> heard = Pull(1024);
    Step();  // the data ran out: the render silences what was played
    ASSERT_EQ(test::Feed(*render, late, 2.0), UMC_OK);
    Step();                                    // the render's last look; it takes the late piece
    std::vector<int16_t> pulled = Pull(2048);  // the old data's tail, then silence
    heard.insert(heard.end(), pulled.begin(), pulled.end());
    Step();  // the late piece goes at 12288, where the output reads next
    ASSERT_EQ(render->GetSoundBuffer().GetWriteOffset(), 12288u + 4000u);
    pulled = Pull(1024);  // the late piece
    heard.insert(heard.end(), pulled.begin(), pulled.end());
    Step();
    std::vector<int16_t> sound;
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
        if (heard[i] != 0 || heard[i + 1] != 0) sound.insert(sound.end(), {heard[i], heard[i + 1]});
    std::vector<int16_t> expected((first.size() + late.size()) / 2);
    std::memcpy(expected.data(), first.data(), first.size());
    std::memcpy(expected.data() + first.size() / 2, late.data(), late.size());
    EXPECT_TRUE(sound == expected) << "old sound played, or the late data not at once: " << sound.size();
    // And nothing of it again: the render silences what was played while no data comes.
    std::vector<int16_t> after;
    for (const size_t frames : {size_t{512}, size_t{render->GetSoundBuffer().GetBufferSize() / 4}}) {
        const std::vector<int16_t> lap = Pull(frames);
        after.insert(after.end(), lap.begin(), lap.end());
        Step();
    }
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }))
        << "sound heard again a lap later";
}

// The pusher is late: the cursor runs past the data into ring bytes whose table entries belong to
// the lap before. The clock holds at the data's end (the pictures wait) instead of jumping back a
// ring's length, also in the silence before data that came late, whose time it then reads.
TEST_F(DSoundAudioRenderThreaded, ClockHoldsAtTheDataEndWhileTheRingPlaysSilence) {
    Start();
    const uint32_t piece = 8192;  // a fifth of the ring
    auto time = [](int k) { return 1.0 + k * 8192 * kSpb; };
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(test::Feed(*render, test::Ramp(piece / 4, 2, 1 + k * piece / 4), time(k)), UMC_OK);
    AwaitWait(1);
    for (int k = 0; k < 5; ++k) Step();  // pieces 0..4 fill the ring
    Pull(4096);
    Pull(2048);  // play cursor 16384
    Step();      // piece 5 at 0..8192 of the second lap; then nothing more comes
    Pull(4096);
    Pull(2048);  // play cursor at the second lap's start
    Step();
    EXPECT_DOUBLE_EQ(Clock(), time(5) - DSBuffer::kEmulatedLatency);
    const double held = time(6) - DSBuffer::kEmulatedLatency;
    Pull(1024);
    Pull(1024);  // play cursor 4096 past the data's end
    Step();
    EXPECT_DOUBLE_EQ(Clock(), held);
    // Late data with a time of its own goes where the output reads next: the clock holds until the
    // output reaches it, and reads its time from then on.
    const double late = 5.0;
    ASSERT_EQ(test::Feed(*render, test::Ramp(1000, 2, 7), late), UMC_OK);
    Step();
    Step();
    EXPECT_DOUBLE_EQ(Clock(), held) << "the cursor is in the silence before the late data";
    Pull(512);  // the block from the late data's start
    EXPECT_DOUBLE_EQ(Clock(), late - DSBuffer::kEmulatedLatency);
    Pull(512);
    EXPECT_DOUBLE_EQ(Clock(), late + 2048 * kSpb - DSBuffer::kEmulatedLatency);
    Pull(512);  // past the late data
    EXPECT_DOUBLE_EQ(Clock(), late + 4000 * kSpb - DSBuffer::kEmulatedLatency);
}

// The render writes piece after piece and has no idle look between them, so nothing silences the
// ring behind the output. When the data then stops and the output reads past its end before the
// render looks again (a late pusher, a starved render thread), it must hear silence, not the lap
// before once more.
TEST_F(DSoundAudioRenderThreaded, AnOutputPastTheDataBeforeTheRendersLookHearsSilenceNotTheLapBefore) {
    Start();
    ASSERT_EQ(render->GetSoundBuffer().GetBufferSize(), 5u * 8192u);
    for (uint32_t k = 0; k < 6; ++k)  // a fifth of the ring each, one ramp across them
        ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2, 1 + k * 2048), 1.0 + k * 8192 * kSpb), UMC_OK);
    AwaitWait(1);
    for (int k = 0; k < 5; ++k) Step();  // pieces 0..4 fill the ring
    std::vector<int16_t> heard = Pull(4096);
    const std::vector<int16_t> more = Pull(2048);
    heard.insert(heard.end(), more.begin(), more.end());
    Step();  // piece 5 at the second lap's start; beyond it lie pieces 1 and 2, heard a lap ago
    const std::vector<int16_t> rest = Pull(8192);  // pieces 3, 4 and 5, then 2048 frames past them
    heard.insert(heard.end(), rest.begin(), rest.end());
    std::vector<int16_t> sound;
    for (const int16_t v : heard)
        if (v != 0) sound.push_back(v);
    std::vector<int16_t> expected(6 * 2048 * 2);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int16_t>(1 + i / 2);
    EXPECT_TRUE(sound == expected) << "the lap before played again: " << sound.size() << " samples";
}

TEST_F(DSoundAudioRenderThreaded, CloseStopsARenderThatIsNotPaused) {
    Start();
    ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0), UMC_OK);
    AwaitWait(1);  // waiting for a tick that never comes
    EXPECT_EQ(render->Close(), UMC_OK);
    EXPECT_EQ(render->GetTime(), -1.0);
}

// The output pulls ahead in blocks, and the writer comes only at its ticks: a ring started with
// the first piece alone ran past it before the second was written and played a ring's length of
// silence. It starts once it holds half the ring.
TEST_F(DSoundAudioRenderThreaded, TheFirstPiecesPlayWithoutAGapWhenTheOutputPullsAhead) {
    prebuffer = true;
    Start();
    auto piece = [](int k) { return test::Ramp(2048, 2, 1 + 2048 * k); };  // 8192 bytes each
    // As many pieces as fill half the ring.
    const int pieces = int((render->GetSoundBuffer().GetBufferSize() / 2 + 8191) / 8192);
    ASSERT_EQ(test::Feed(*render, piece(0), 1.0), UMC_OK);
    AwaitWait(1);
    Step();                                   // the first piece is written
    std::vector<int16_t> heard = Pull(2560);  // more than the first piece, before the next is written
    for (int k = 1; k < pieces; ++k) ASSERT_EQ(test::Feed(*render, piece(k), 1.0 + k * 8192 * kSpb), UMC_OK);
    for (int k = 0; k < pieces; ++k) Step();
    EXPECT_TRUE(render->GetSoundBuffer().IsPlayingYet());
    const std::vector<int16_t> rest = Pull(size_t(pieces) * 2048);
    heard.insert(heard.end(), rest.begin(), rest.end());
    const auto sound = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
    std::vector<int16_t> expected(size_t(pieces) * 2048 * 2);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int16_t>(1 + i / 2);
    ASSERT_GE(heard.end() - sound, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sound)) << "a gap after the first piece";
}

// Data that does not fill the prebuffer is not held for ever: it plays when no more comes within
// the prebuffer's time (a late source), or at once when the stream ends.
TEST_F(DSoundAudioRenderThreaded, APieceShortOfThePrebufferPlaysAfterItsTimeOrAtTheEnd) {
    struct Case {
        const char* name;
        bool endOfStream;
    };
    for (const Case c : {Case{"late source", false}, Case{"end of stream", true}}) {
        SCOPED_TRACE(c.name);
        prebuffer = true;
        Start();
        const uint64_t waits = Timer().waitsEntered();  // the thread waits for data, not for the timer
        ASSERT_EQ(test::Feed(*render, test::Ramp(2048, 2), 1.0), UMC_OK);
        if (c.endOfStream) {
            ASSERT_EQ(render->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
        }
        AwaitWait(waits + 1);
        Step();  // written
        // Ticks after the piece is written, until the ring plays.
        const uint32_t ticks = c.endOfStream ? 0 : render->GetPrebufferTicks();
        for (uint32_t k = 0; k < ticks; ++k) {
            EXPECT_FALSE(render->GetSoundBuffer().IsPlayingYet()) << k;
            Step();
        }
        EXPECT_TRUE(render->GetSoundBuffer().IsPlayingYet());
        const std::vector<int16_t> heard = Pull(2048);
        EXPECT_EQ(heard[0], 1);
        EXPECT_EQ(heard[2 * 2047], 2048);
        render->Close();
    }
}

TEST_F(DSoundAudioRenderThreaded, VolumeGoesToTheSoundBuffer) {
    Start();
    EXPECT_FLOAT_EQ(render->SetVolume(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(render->GetVolume(), 0.5f);
}

}  // namespace
}  // namespace UMC
