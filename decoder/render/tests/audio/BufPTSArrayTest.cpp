#include "BufPTSArray.h"

#include <gtest/gtest.h>

namespace UMC {
namespace {

using Entry = BufPTSArray::sPtsEntry;
constexpr double kSpb = 1.0 / 192000;  // 48 kHz, 16-bit stereo

TEST(BufPTSArray, EmptyTableHasNoTime) {
    BufPTSArray table;
    table.Init(kSpb);
    EXPECT_EQ(table.GetTime(0), -1.0);
}

TEST(BufPTSArray, SameStartAndTimeGrowsTheEntryOtherwiseInserts) {
    BufPTSArray table;
    table.Init(kSpb);
    table.Add(4096, 0, 1.0);
    table.Add(4096, 2048, 1.0);
    table.Add(0, 1024, 0.5);
    EXPECT_EQ(table.Entries(), (std::vector<Entry>{{0.5, 0, 1024}, {1.0, 4096, 2048}}));
}

TEST(BufPTSArray, TimeInsideAnEntryIsInterpolatedAndPastItHeld) {
    BufPTSArray table;
    table.Init(kSpb);
    table.Add(0, 1920, 2.0);
    table.Add(4096, 1920, 3.0);
    struct Case {
        uint32_t position;
        double time;
    };
    const Case cases[] = {
        {0, 2.0},    {960, 2.0 + 960 * kSpb},  {1919, 2.0 + 1919 * kSpb},
        {3000, 2.0},  // between entries: the entry before, not interpolated
        {4096, 3.0}, {5000, 3.0 + 904 * kSpb}, {40000, 3.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(table.GetTime(c.position), c.time) << c.position;
}

TEST(BufPTSArray, PositionBeforeTheFirstEntryTakesItsTime) {
    BufPTSArray table;
    table.Init(kSpb);
    table.Add(1000, 100, 7.0);
    EXPECT_DOUBLE_EQ(table.GetTime(10), 7.0);
}

TEST(BufPTSArray, UnsetFactorDoesNotInterpolate) {
    BufPTSArray table;
    table.Init(1.0);
    table.Add(0, 1000, 2.0);
    EXPECT_DOUBLE_EQ(table.GetTime(500), 2.0);
    table.SetNorm(kSpb);
    EXPECT_DOUBLE_EQ(table.GetTime(500), 2.0 + 500 * kSpb);
}

TEST(BufPTSArray, NewerEntryTrimsOrRemovesWhatItOverlaps) {
    // A second lap of the ring writes over the first lap's entries.
    BufPTSArray table;
    table.Init(kSpb);
    table.Add(0, 1000, 1.0);
    table.Add(1000, 1000, 2.0);
    table.Add(2000, 1000, 3.0);
    table.Add(0, 0, 9.0);     // a new chunk starts at 0 ...
    table.Add(0, 1500, 9.0);  // ... and grows over the first entry and half the second
    EXPECT_EQ(table.Entries(),
              (std::vector<Entry>{{9.0, 0, 1500}, {2.0 + 500 * kSpb, 1500, 500}, {3.0, 2000, 1000}}));
}

}  // namespace
}  // namespace UMC
