// The monitor thread's round on the fake clock: speed steps from the bytes waiting under the 10 s rule,
// the splitter tick before the build, and the level-meter values with their write-back.
#include <gtest/gtest.h>

#include <vector>

#include "DecoderContext.h"
#include "FakeClock.h"
#include "FakePlayer.h"
#include "PlaySpeedAdaptation.h"

namespace decoder::test {
namespace {

struct MeterCall {
    uint16_t left, right;
    uint8_t updated;
    bool operator==(const MeterCall&) const = default;
};
std::vector<MeterCall> g_MeterCalls;

// As the program does: records, then halves the peaks and clears the flag.
void HalvingMeter(uint16_t* left, uint16_t* right, uint8_t* updated) {
    g_MeterCalls.push_back({*left, *right, *updated});
    *left /= 2;
    *right /= 2;
    *updated = 0;
}

class MonitorRoundTest : public ::testing::Test {
protected:
    MonitorRoundTest() {
        g_MeterCalls.clear();
        auto player = std::make_unique<FakePlayer>();
        m_Player = player.get();
        m_Context = std::make_unique<DecoderContext>(std::move(player), m_Clock, false);
        m_Context->Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
        m_Context->MonitorStarted();
    }
    void Buffered(uint64_t primary, uint64_t secondary = 0) {
        PlayerStat stat;
        stat.BufferedPrimary = primary;
        stat.BufferedSecondary = secondary;
        m_Player->SetStat(stat);
    }
    void Built(int32_t systemType) {
        m_Player->SetSystemType(systemType);
        m_Player->MarkBuilt();
    }
    void Seconds(int64_t s) { m_Clock.setWallSeconds(m_Clock.wallSeconds() + s); }

    plat::FakeClock m_Clock;
    FakePlayer* m_Player = nullptr;
    std::unique_ptr<DecoderContext> m_Context;
};

TEST_F(MonitorRoundTest, SpeedStepsFromTheRingFillAtMostOncePerTenSeconds) {
    Built(kSystemTypeDv);
    Buffered(550'000);
    const struct {
        int64_t secondsLater;
        uint64_t buffered;
        double rate;  // in force after the round
    } rounds[] = {
        {5, 550'000, 1.0},                           // within 10 s of the start
        {6, 550'000, 1.005},                         // 11 s
        {5, 650'000, 1.005},                         // the last second's least, 550,000: 1.005 again
        {4, 350'000, 1.005},                         // 0.999 asked for, refused (9 s)
        {1, 350'000, 0.999},                         // S > 1 and B < 400,000
        {10, 350'000, 1.001},                        // S < 1 and B > 300,000
        {10, 350'000, 0.999}, {10, 250'000, 0.999},  // 200,001 .. 300,000 at S < 1: no row
    };
    for (const auto& r : rounds) {
        Seconds(r.secondsLater);
        Buffered(r.buffered);
        m_Context->MonitorRound();
        EXPECT_EQ(m_Player->GetRate(), r.rate) << r.buffered;
        EXPECT_EQ(m_Context->Snapshot().Stat.BufferedPrimary, r.buffered);
    }
}

// A live stream leaves its ring almost at once for the splitter's queue: what the preview has yet
// to play is both. Judged by the ring alone, a preview seconds behind would be slowed further.
TEST_F(MonitorRoundTest, SpeedFollowsTheRingAndTheSplittersQueueTogether) {
    Built(kSystemTypeMpeg2Ts);
    const struct {
        uint64_t ring, queued;
        double rate;  // in force after the round
    } rounds[] = {
        {40'000, 560'000, 1.01},   // 600,000 waiting: catch up, though the ring is nearly dry
        {30'000, 490'000, 1.005},  // 520,000
        {20'000, 300'000, 0.999},  // back under 400,000 while faster than 1.0
        {10'000, 50'000, 0.99},    // 60,000 waiting: running dry
    };
    for (const auto& r : rounds) {
        Seconds(11);
        PlayerStat stat;
        stat.BufferedPrimary = r.ring;
        stat.QueuedPrimary = r.queued;
        m_Player->SetStat(stat);
        m_Context->MonitorRound();
        EXPECT_EQ(m_Player->GetRate(), r.rate) << r.ring << " + " << r.queued;
    }
}

// The capture side pushes 200 ms of stream five times a second, so what waits swings by a push
// between rounds. The speed follows the least of the last second: how far behind the preview is
// whatever the moment of the round. A DV preview 0.6 to 0.8 s behind catches up, one 0.07 to 0.27 s
// behind is left alone, and one that runs dry between pushes slows down.
TEST_F(MonitorRoundTest, SpeedFollowsTheLeastWaitingBetweenPushes) {
    constexpr uint64_t kPush = 720'000;  // 200 ms of DV
    const struct {
        const char* name;
        double speed;
        uint64_t floor;
        double rate;  // in force after the rounds
    } cases[] = {
        {"0.6 to 0.8 s behind, slowed", 0.995, 2'200'000, 1.01},
        {"0.6 to 0.8 s behind", 1.0, 2'200'000, 1.01},
        {"0.07 to 0.27 s behind", 1.0, 250'000, 1.0},
        {"dry between pushes", 1.0, 0, 0.99},
    };
    for (const auto& c : cases) {
        auto player = std::make_unique<FakePlayer>();
        m_Player = player.get();
        m_Context = std::make_unique<DecoderContext>(std::move(player), m_Clock, false);
        m_Context->Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
        m_Context->MonitorStarted();
        Built(kSystemTypeDv);
        if (c.speed != 1.0) m_Player->SetPlaybackRate(c.speed, nullptr);
        // A second of rounds within the first 10 s, then one after them, just after a push.
        for (int round = 0; round < 11; ++round) {
            if (round == 10) Seconds(11);
            Buffered(c.floor + (round % 2 == 0 ? kPush : 0));
            m_Context->MonitorRound();
        }
        EXPECT_EQ(m_Player->GetRate(), c.rate) << c.name;
    }
}

TEST_F(MonitorRoundTest, NoAdaptationUnlessABuiltStreamPipelineRuns) {
    Seconds(60);
    Buffered(9'000'000, 200'000);
    const struct {
        const char* name;
        int32_t systemType;
        bool built, streamMode, splitter;
        int ticks;
    } cases[] = {
        {"packed YUV", 0x100000, true, true, false, 0},
        {"file mode", kSystemTypeDv, true, false, false, 0},
        {"not built, splitter", kSystemTypeDv, false, true, true, 1},
        {"not built, no splitter", kSystemTypeDv, false, true, false, 0},
    };
    for (const auto& c : cases) {
        m_Player->ticks = 0;
        m_Player->SetSystemType(c.systemType);
        m_Player->SetStreamMode(c.streamMode);
        m_Player->splitter = c.splitter;
        m_Player->SetStopped(false);
        if (c.built) m_Player->MarkBuilt();
        m_Context->MonitorRound();
        EXPECT_TRUE(m_Player->rates.empty()) << c.name;
        EXPECT_EQ(m_Player->ticks, c.ticks) << c.name;
        m_Player->Stop();
    }
    // A stopped player gets no tick either.
    m_Player->splitter = true;
    m_Player->SetStreamMode(true);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->ticks, 0);
}

TEST_F(MonitorRoundTest, LevelMeterValuesAndWriteBack) {
    m_Context->SetLevelMeterCallBackFunc(HalvingMeter);
    m_Context->SetStreamType(2, nullptr);
    const std::vector<uint8_t> chunk(16, 1);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 16, nullptr, 0), 1);  // built, not yet playing
    PlayerStat stat;
    stat.LeftPeak = 32768;
    stat.RightPeak = 1000;
    stat.LevelUpdated = 1;
    const struct {
        const char* name;
        bool blueBack, audioRender, playing;
        float volume;
        MeterCall expected;
    } cases[] = {
        {"not playing", false, true, false, 1.0f, {0, 0, 1}},
        {"blue back", true, true, true, 1.0f, {0, 0, 1}},
        {"no audio render", false, false, true, 1.0f, {0, 0, 1}},
        {"volume 0", false, true, true, 0.0f, {0, 0, 1}},
        {"peaks", false, true, true, 0.5f, {32768, 1000, 1}},
    };
    for (const auto& c : cases) {
        g_MeterCalls.clear();
        m_Player->SetStat(stat);
        m_Player->SetBlueBackState(c.blueBack);
        m_Player->audioRender = c.audioRender;
        m_Player->volume = c.volume;
        if (c.playing && !m_Player->threadsAlive) {
            ASSERT_EQ(m_Context->PlayStream(), 1);
        }
        m_Context->MonitorRound();
        ASSERT_EQ(g_MeterCalls.size(), 1u) << c.name;
        EXPECT_EQ(g_MeterCalls[0], c.expected) << c.name;
        // What the callee left replaces the player's peaks.
        PlayerStat after;
        m_Player->GetStat(&after);
        EXPECT_EQ(after.LeftPeak, c.expected.left / 2) << c.name;
        EXPECT_EQ(after.RightPeak, c.expected.right / 2) << c.name;
        EXPECT_EQ(after.LevelUpdated, 0) << c.name;
    }
    // No call while the player is stopped.
    g_MeterCalls.clear();
    m_Context->Stop();
    m_Context->MonitorRound();
    EXPECT_TRUE(g_MeterCalls.empty());
}

}  // namespace
}  // namespace decoder::test

namespace decoder::test {
namespace {

// A live stream that changed its program or picture size is stopped by the round and built again
// at once from what the old pipeline left unread (or from where the new data begins, when that is
// known), which goes back into the ring whole and in order.
// A transport stream's first chunk pushed and playing.
std::vector<uint8_t> PlayingTransportStream(DecoderContext& context) {
    std::vector<uint8_t> chunk(188);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i);
    context.SetStreamType(1, nullptr);
    EXPECT_EQ(context.SetStream(chunk.data(), 188, nullptr, 0), 1);
    EXPECT_EQ(context.PlayStream(), 1);
    return chunk;
}

// The next `n` bytes of the stream ring, taken as the demuxer would; fewer when they are not there.
std::vector<uint8_t> TakeFromRing(DecoderContext& context, uint32_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t length = n;
    if (!context.StreamRing()->ReadWhole(bytes.data(), &length)) return {};
    bytes.resize(length);
    return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MonitorRoundTest, ChangedStreamIsRebuiltFromItsUnreadBytes) {
    const std::vector<uint8_t> chunk = PlayingTransportStream(*m_Context);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 0);  // nothing changed

    m_Player->ChangeStream();
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Player->inits, 2);
    EXPECT_EQ(m_Player->starts, 2);
    EXPECT_FALSE(m_Player->StreamChanged());  // the teardown forgot it
    EXPECT_EQ(TakeFromRing(*m_Context, 188), chunk);
    // The next chunk is pushed into the running pipeline.
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 188, nullptr, 0), 1);
    EXPECT_EQ(m_Player->inits, 2);
    EXPECT_EQ(m_Player->starts, 2);
}

// With nothing unread the next pushed chunk builds the player and starts it.
TEST_F(MonitorRoundTest, ChangedStreamWithNothingUnreadStartsWithTheNextChunk) {
    const std::vector<uint8_t> chunk = PlayingTransportStream(*m_Context);
    ASSERT_EQ(TakeFromRing(*m_Context, 188).size(), 188u);
    m_Player->ChangeStream();
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Player->inits, 1);
    EXPECT_EQ(m_Context->IsPlaying(), 0);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 188, nullptr, 0), 1);
    EXPECT_EQ(m_Player->inits, 2);
    EXPECT_EQ(m_Player->starts, 2);
}

// The demuxer read past the change (and past everything pushed) before it found it. The player
// first shows what it took in before the change, to its end or for a bounded time, while pushes go
// on; then it starts again from where the new data begins, at the next push or round, and the
// pushed bytes follow in order.
TEST_F(MonitorRoundTest, ChangedStreamPlaysOutThenStartsAgainWhereItsNewDataBegins) {
    for (const bool playedOut : {true, false}) {
        SCOPED_TRACE(playedOut ? "played out" : "bound passed");
        auto player = std::make_unique<FakePlayer>();
        m_Player = player.get();
        m_Context = std::make_unique<DecoderContext>(std::move(player), m_Clock, false);
        m_Context->Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
        PlayingTransportStream(*m_Context);
        std::vector<uint8_t> second(188), third(188);
        for (size_t i = 0; i < 188; ++i) second[i] = uint8_t(100 + i), third[i] = uint8_t(200 + i);
        ASSERT_EQ(m_Context->SetStream(second.data(), 188, nullptr, 0), 1);
        ASSERT_EQ(TakeFromRing(*m_Context, 376).size(), 376u);

        m_Player->ChangeStream(188);
        ASSERT_EQ(m_Context->SetStream(third.data(), 188, nullptr, 0), 1);
        m_Clock.advanceMs(DecoderContext::kChangePlayOutMs - 1);
        m_Context->MonitorRound();
        EXPECT_EQ(m_Player->stops, 0);  // still playing what came before
        if (playedOut)
            m_Player->PlayOut();
        else
            m_Clock.advanceMs(1);
        m_Context->MonitorRound();
        EXPECT_EQ(m_Player->stops, 1);
        EXPECT_EQ(m_Player->inits, 2);
        EXPECT_EQ(m_Player->starts, 2);
        EXPECT_EQ(TakeFromRing(*m_Context, 376), Joined(second, third));
    }
}

// A change whose start is not known (found by the decoder, not the demuxer) is acted on at the
// next push, from what was left unread, and that push follows.
TEST_F(MonitorRoundTest, ChangeFoundByTheDecoderRestartsAtTheNextPush) {
    const std::vector<uint8_t> first = PlayingTransportStream(*m_Context);
    m_Player->ChangeStream();
    std::vector<uint8_t> next(188, 0x47);
    ASSERT_EQ(m_Context->SetStream(next.data(), 188, nullptr, 0), 1);
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Player->inits, 2);
    EXPECT_EQ(m_Player->starts, 2);
    EXPECT_EQ(TakeFromRing(*m_Context, 376), Joined(first, next));
}

// A played file that changed goes on, once the old pipeline played out, from where the demuxer
// found the new structure to begin: an offset into the part of the file the pipeline was reading.
// A change that begins where that part does would only start it again, and is left alone; so is
// the change of a file the program stopped.
TEST_F(MonitorRoundTest, ChangedFilePlaysOnFromWhereItsNewStructureBegins) {
    ASSERT_EQ(m_Context->PlayFile(u"/recordings/tape.m2t"), 1);
    m_Player->ChangeStream(1000);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 0);  // still playing what came before
    m_Player->PlayOut();
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Player->starts, 2);
    EXPECT_FALSE(m_Player->StreamChanged());
    m_Player->ChangeStream(500);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->starts, 3);
    EXPECT_EQ(m_Player->fileStarts, (std::vector<uint64_t>{0, 1000, 1500}));

    m_Player->ChangeStream(0);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->starts, 3);
    ASSERT_EQ(m_Context->PlayFile(u"/recordings/tape.m2t"), 1);
    ASSERT_EQ(m_Context->Stop(), 1);
    m_Player->ChangeStream(1000);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->starts, 4);
    EXPECT_EQ(m_Player->fileStarts.back(), 0u);
}

// A played file keeps no pace with a source: what its old pipeline holds before a change is
// played out however long a loaded machine takes, while the player moves on; only a player that
// stopped moving is given up after the bound.
TEST_F(MonitorRoundTest, ChangedFilePlaysOutWhileItsPlayerMovesOn) {
    ASSERT_EQ(m_Context->PlayFile(u"/recordings/tape.m2t"), 1);
    m_Player->ChangeStream(1000);
    PlayerStat stat;
    for (int round = 0; round < 5; ++round) {
        m_Context->MonitorRound();
        m_Clock.advanceMs(DecoderContext::kChangePlayOutMs);
        ++stat.RenderedFrames;  // slowly, but it plays
        m_Player->SetStat(stat);
    }
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 0) << "the file was cut before its change had played out";
    m_Clock.advanceMs(DecoderContext::kChangePlayOutMs);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 1);
    EXPECT_EQ(m_Player->fileStarts, (std::vector<uint64_t>{0, 1000}));
}

// A stopped or paused player stays as the program left it.
TEST_F(MonitorRoundTest, ChangedStreamOfAStoppedOrPausedPlayerIsLeftAlone) {
    m_Context->SetStreamType(1, nullptr);
    const std::vector<uint8_t> chunk(188, 0x47);
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 188, nullptr, 0), 1);
    m_Player->ChangeStream();
    m_Context->MonitorRound();  // built, never started
    EXPECT_EQ(m_Player->stops, 0);
    ASSERT_EQ(m_Context->PlayStream(), 1);
    ASSERT_EQ(m_Context->Pause(), 1);
    m_Context->MonitorRound();
    EXPECT_EQ(m_Player->stops, 0);
}

// A pipeline built anew for a changed stream goes on with the file writers' files; a build after a
// stop, or after the files were named again, starts them anew.
TEST_F(MonitorRoundTest, OnlyAPipelineBuiltAnewForAChangeAppendsToTheFiles) {
    const std::vector<uint8_t> chunk = PlayingTransportStream(*m_Context);
    m_Player->ChangeStream();
    m_Context->MonitorRound();
    ASSERT_EQ(m_Player->inits, 2);
    EXPECT_EQ(m_Player->filesAppended, (std::vector<bool>{false, true}));
    m_Context->Stop();
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 188, nullptr, 0), 1);
    ASSERT_EQ(m_Context->PlayStream(), 1);
    m_Player->ChangeStream();
    m_Context->MonitorRound();
    ASSERT_EQ(m_Context->SetFileWriters(u"/tmp/p.rgb", u"/tmp/s.wav"), 1);
    m_Context->Stop();
    ASSERT_EQ(m_Context->SetStream(chunk.data(), 188, nullptr, 0), 1);
    EXPECT_EQ(m_Player->filesAppended, (std::vector<bool>{false, true, false, true, false}));
}

}  // namespace
}  // namespace decoder::test
