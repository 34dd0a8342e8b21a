// The speed tables by ring fill, the level-meter values, and the monitor's pause rule.
#include <gtest/gtest.h>

#include "BacklogFloor.h"
#include "LevelMeterValues.h"
#include "MonitorThread.h"
#include "PlaySpeedAdaptation.h"

namespace decoder::test {
namespace {

// Every table row asks for a speed near 1, so a 0.0 from value_or can only mean the optional was
// empty.
constexpr double kNone = 0.0;  // no change asked for

// Holds one call's inputs and its expected result: primary is read only for DV and TS, and
// secondary only for Motion-JPEG.
struct SpeedCase {
    int32_t systemType;
    double speed;
    uint64_t primary;
    uint64_t secondary;
    double expected;
};

TEST(PlaySpeedAdaptationTest, StreamAndPcmRingTables) {
    // Rows are tried first to last. At speed 1.0, a DV fill of 350,000 fails both AtLeast rows and
    // both AtMost rows, and the speed-gated rows need a speed other than 1.0, so no change is
    // asked for.
    const SpeedCase cases[] = {
        // Stream ring (DV, MPEG-2 TS), the boundaries of each row.
        {kSystemTypeDv, 1.0, 600'000, 0, 1.01},
        {kSystemTypeDv, 1.0, 599'999, 0, 1.005},
        {kSystemTypeMpeg2Ts, 1.0, 500'000, 0, 1.005},
        {kSystemTypeDv, 1.0, 550'000, 0, 1.005},
        {kSystemTypeDv, 1.0, 100'000, 0, 0.99},
        {kSystemTypeDv, 1.0, 0, 0, 0.99},
        {kSystemTypeDv, 1.0, 100'001, 0, 0.995},
        {kSystemTypeDv, 1.0, 200'000, 0, 0.995},
        {kSystemTypeDv, 1.005, 350'000, 0, 0.999},
        {kSystemTypeDv, 1.005, 400'000, 0, kNone},
        {kSystemTypeDv, 0.995, 350'000, 0, 1.001},
        {kSystemTypeDv, 0.995, 300'000, 0, kNone},
        {kSystemTypeDv, 1.0, 350'000, 0, kNone},
        {kSystemTypeDv, 1.0, 499'999, 0, kNone},
        // The stream ring's fill is ignored for Motion-JPEG: the PCM ring times it.
        {kSystemTypeMjpeg, 1.0, 9'000'000, 110'000, 1.01},
        {kSystemTypeMjpeg, 1.0, 0, 109'999, 1.005},
        {kSystemTypeMjpeg, 1.0, 0, 90'000, 1.005},
        {kSystemTypeMjpeg, 1.0, 0, 70'000, 1.001},
        {kSystemTypeMjpeg, 1.0, 0, 69'999, kNone},
        {kSystemTypeMjpeg, 1.0, 0, 60'000, kNone},
        {kSystemTypeMjpeg, 1.0, 0, 50'001, kNone},
        {kSystemTypeMjpeg, 1.0, 0, 50'000, 0.999},
        {kSystemTypeMjpeg, 1.0, 0, 40'000, 0.999},
        {kSystemTypeMjpeg, 1.0, 0, 30'000, 0.995},
        {kSystemTypeMjpeg, 1.0, 0, 10'000, 0.99},
        // Kinds without adaptation.
        {0x100000, 1.0, 9'000'000, 0, kNone},
        {0, 1.0, 0, 0, kNone},
    };
    for (const SpeedCase& c : cases) {
        const std::optional<double> speed = AdaptedPlaySpeed(c.systemType, c.speed, c.primary, c.secondary);
        // The loop shares one assertion, so the message prints the system type in hex along with
        // the inputs to show which case failed.
        EXPECT_EQ(speed.value_or(kNone), c.expected)
            << std::hex << c.systemType << std::dec << " speed " << c.speed << " primary " << c.primary
            << " secondary " << c.secondary;
    }
}

TEST(BacklogFloorTest, LeastOfTheLastSecondOfRounds) {
    BacklogFloor floor;
    EXPECT_EQ(floor.Floor(), 0u);
    floor.Add(500);
    floor.Add(300);
    floor.Add(900);
    // After 500, 300 and 900 the window holds three entries, and the least of them is 300.
    EXPECT_EQ(floor.Floor(), 300u);
    // Ten rounds later the 300 has left the window.
    for (size_t i = 0; i < BacklogFloor::kRounds - 1; ++i) floor.Add(800 + i);
    // Twelve adds in all leave the last ten in the window, which are 900 and 800 through 808, so
    // the floor is 800.
    EXPECT_EQ(floor.Floor(), 800u);
    // Reset only clears the count, so the stale entries are skipped and the floor becomes the
    // single new value.
    floor.Reset();
    floor.Add(1000);
    EXPECT_EQ(floor.Floor(), 1000u);
}

// Peaks of 32768 and 1200 with LevelUpdated 0 keep the pass-through case distinct from the silent
// values {0, 0, 1}.
TEST(LevelMeterValuesTest, SilenceUnlessPlayingAudibly) {
    PlayerStat stat;
    stat.LeftPeak = 32768;
    stat.RightPeak = 1200;
    stat.LevelUpdated = 0;
    const struct {
        bool blueBack;
        float volume;
        bool playing;
        LevelMeterValues expected;
    } cases[] = {
        {true, 1.0f, true, {0, 0, 1}},
        {false, 0.0f, true, {0, 0, 1}},
        {false, 1.0f, false, {0, 0, 1}},
        {false, 0.5f, true, {32768, 1200, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterValues(c.blueBack, c.volume, c.playing, stat), c.expected)
            << c.blueBack << " " << c.volume << " " << c.playing;
}

TEST(MonitorThreadTest, PauseMakesUpAbout100msPerRound) {
    const struct {
        uint32_t elapsed;
        uint32_t wait;
    } cases[] = {{0, 100}, {1, 99}, {99, 1}, {100, 30}, {5000, 30}, {0xFFFFFFF0u, 30}};
    // Any elapsed value of 100 or more, however large, gives the 30 ms overrun pause. Below 100,
    // the pause fills out the rest of the period.
    for (const auto& c : cases) EXPECT_EQ(MonitorThread::WaitAfterRound(c.elapsed), c.wait) << c.elapsed;
}

}  // namespace
}  // namespace decoder::test
