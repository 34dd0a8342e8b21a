// The judge of played sound that the real-time tests use: silence put in where an output ran dry is
// allowed, any other difference from the source is not.
#include <gtest/gtest.h>

#include "DecodeRunFixture.h"

namespace decoderun::test {
namespace {

// Interleaved stereo: one pair a value, both channels alike; 0 is a silent pair.
std::vector<int16_t> pairs(std::initializer_list<int16_t> values) {
    std::vector<int16_t> pcm;
    for (int16_t v : values) pcm.insert(pcm.end(), {v, v});
    return pcm;
}

TEST(HeardSound, SilencePutInPassesAnyOtherDifferenceFails) {
    // The source has a silent pair of its own inside.
    const std::vector<int16_t> source = pairs({1, 2, 0, 3, 4});
    const struct {
        const char* name;
        std::vector<int16_t> played;
        bool whole;
        size_t heardPairs;
    } cases[] = {
        {"the source", pairs({1, 2, 0, 3, 4}), true, 5},
        {"silence before, between and after", pairs({0, 0, 1, 2, 0, 0, 0, 3, 0, 4, 0}), true, 5},
        {"a pair played twice", pairs({1, 2, 2, 0, 3, 4}), false, 2},
        {"a lap played again after the end", pairs({1, 2, 0, 3, 4, 0, 1, 2}), false, 5},
        {"a pair lost", pairs({1, 2, 0, 4}), false, 3},
        {"the source's silence lost", pairs({1, 2, 3, 4}), false, 2},
        {"pairs out of order", pairs({1, 3, 2, 0, 4}), false, 1},
        {"cut short", pairs({1, 2, 0}), false, 3},
        {"nothing", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeardSound heard = heardSound(c.played, source);
        EXPECT_EQ(heard.whole(), c.whole) << heard;
        EXPECT_EQ(heard.heardPairs, c.heardPairs) << heard;
    }
    // The channels are compared apart.
    EXPECT_FALSE(heardSound({1, 2, 2, 1}, {1, 2, 2, 2}).whole());
}

}  // namespace
}  // namespace decoderun::test
