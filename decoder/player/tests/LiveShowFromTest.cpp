// Which of a live start's first samples are dropped: those timed before its time, and those of
// unknown time that follow them, until the first sample shown.
#include <gtest/gtest.h>

#include <vector>

#include "LiveShowFrom.h"

namespace player::test {
namespace {

TEST(LiveShowFromTest, DropsUntilTheFirstSampleAtItsTime) {
    const struct {
        const char* name;
        double showFrom;
        std::vector<double> times;
        std::vector<bool> dropped;
    } cases[] = {
        {"no time: all shown", -1.0, {0.0, 0.1}, {false, false}},
        {"before, then at the time", 1.0, {0.5, 0.9, 1.0, 0.95}, {true, true, false, false}},
        {"unknown times follow the one before", 1.0, {0.5, -1.0, 1.2, -1.0}, {true, true, false, false}},
        {"an unknown time first ends it", 1.0, {-1.0, 0.5, 1.0}, {false, false, false}},
        {"a time too far behind is no live start", 10.0, {4.0, 4.1}, {false, false}},
    };
    for (const auto& c : cases) {
        LiveShowFrom cut(c.showFrom);
        std::vector<bool> dropped;
        for (const double time : c.times) dropped.push_back(cut.Drops(time));
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

}  // namespace
}  // namespace player::test
