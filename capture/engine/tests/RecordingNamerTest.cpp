// Recording file names as pure functions of the path, the counter, the clock and what exists.
#include <gtest/gtest.h>

#include <set>

#include "FakeClock.h"
#include "RecordingNamer.h"

namespace capture {
namespace {

constexpr int64_t kNow = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
constexpr char16_t kStamp[] = u"20231114221320";

struct NamerFixture {
    std::set<std::u16string> taken;
    plat::FakeClock clock{0, kNow};
    RecordingNamer namer{clock, [this](const std::u16string& p) { return taken.count(p) != 0; }};
};

TEST(RecordingNamerTest, NextFreeNameSuffixesBeforeTheExtension) {
    struct Case {
        std::u16string path;
        std::set<std::u16string> taken;
        std::u16string expected;
    };
    // Each case shows the _NN suffix going before the last dot of the file name and counting up
    // from 00 past taken names: with a.dv, a_00.dv and a_01.dv taken, the result is a_02.dv.
    const Case cases[] = {
        {u"/rec/a.dv", {}, u"/rec/a.dv"},
        {u"/rec/a.dv", {u"/rec/a.dv"}, u"/rec/a_00.dv"},
        {u"/rec/a.dv", {u"/rec/a.dv", u"/rec/a_00.dv", u"/rec/a_01.dv"}, u"/rec/a_02.dv"},
        {u"/rec.d/take", {u"/rec.d/take"}, u"/rec.d/take_00"},  // a dot in the folder is no extension
        {u"/rec/a.b.m2t", {u"/rec/a.b.m2t"}, u"/rec/a.b_00.m2t"},
    };
    for (const auto& c : cases) {
        NamerFixture f;
        // Assigning after construction still takes effect, because the lambda reads taken on each
        // call; the lambda captures this, so a copied or moved fixture would still query the
        // original object's set.
        f.taken = c.taken;
        EXPECT_EQ(f.namer.NextFreeName(c.path), c.expected);
    }
}

TEST(RecordingNamerTest, NumberedNamesMovePastTakenNumbers) {
    NamerFixture f;
    int32_t counter = 3;
    // The counter is zero-padded to four digits and stays at 3 when that number is free.
    EXPECT_EQ(f.namer.NumberedName(u"/rec/take", counter, u"dv"), u"/rec/take0003.dv");
    EXPECT_EQ(counter, 3);
    f.taken = {u"/rec/take0003.dv", u"/rec/take0004.dv"};
    // With 0003 and 0004 taken, the name moves to 0005 and the counter is left at the number used.
    EXPECT_EQ(f.namer.NumberedName(u"/rec/take", counter, u"dv"), u"/rec/take0005.dv");
    EXPECT_EQ(counter, 5);
    counter = 12345;  // past four digits the number just grows
    EXPECT_EQ(f.namer.NumberedName(u"/rec/t", counter, u"m2t"), u"/rec/t12345.m2t");
}

TEST(RecordingNamerTest, TimestampedNamesUseLocalTimeAndTakeASuffixWhenTaken) {
    NamerFixture f;
    // Timestamp(0) gives 19700101000000, so the stamp reads year, month, day, hour, minute,
    // second.
    EXPECT_EQ(f.namer.Timestamp(0), u"19700101000000");
    const std::u16string stamped = u"/rec/" + std::u16string(kStamp);
    EXPECT_EQ(f.namer.TimestampedName(u"/rec/", u"dv"), stamped + u".dv");
    f.taken = {stamped + u".dv", stamped + u"_00.dv"};
    EXPECT_EQ(f.namer.TimestampedName(u"/rec/", u"dv"), stamped + u"_01.dv");
    // One second later the stamp differs, so the unsuffixed name is free again.
    f.clock.setWallSeconds(kNow + 1);
    EXPECT_EQ(f.namer.TimestampedName(u"/rec/", u"dv"), u"/rec/20231114221321.dv");
}

TEST(RecordingNamerTest, RecordingPaths) {
    struct Case {
        std::u16string path;
        bool valid;
        std::u16string folder;
    };
    const Case cases[] = {
        {u"/rec/a.dv", true, u"/rec"}, {u"/rec/", true, u"/rec"},
        {u"/a/b/c", true, u"/a/b"},    {u"/Material.dv", false, u""},  // no folder below the root
        {u"rec/a.dv", false, u"rec"},  {u"", false, u""},
    };
    for (const auto& c : cases) {
        // The message narrows each char16_t to char, which only reads well for ASCII paths like
        // these.
        EXPECT_EQ(IsRecordingPath(c.path), c.valid) << std::string(c.path.begin(), c.path.end());
        // The folder column is only checked for valid paths.
        if (c.valid) {
            EXPECT_EQ(FolderPart(c.path), c.folder);
        }
    }
}

}  // namespace
}  // namespace capture
