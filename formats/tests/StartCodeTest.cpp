// The start-code prefix search: where a prefix is found, and that one cut before its code byte or
// before `from` is not.
#include <gtest/gtest.h>

#include <vector>

#include "StartCode.h"

namespace {

TEST(StartCode, FindsThePrefixOnlyWithItsCodeByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t from;
        size_t expected;
    };
    const Case cases[] = {
        {"at the start", {0, 0, 1, 0xBA, 9}, 0, 0},
        {"after a third zero", {0, 0, 0, 1, 0xE0}, 0, 1},
        {"ends the bytes with its code", {7, 1, 0, 1, 0, 0, 1, 0xC0}, 0, 4},
        {"cut before its code byte", {7, 7, 0, 0, 1}, 0, fmt::kNoStartCode},
        {"ones with no zeros before them", {1, 1, 0, 1, 1, 0xBA}, 0, fmt::kNoStartCode},
        {"before from", {0, 0, 1, 0xBA, 0, 0, 1, 0xBB}, 1, 4},
        {"from past the end", {0, 0, 1, 0xBA}, 9, fmt::kNoStartCode},
        {"too short", {0, 1}, 0, fmt::kNoStartCode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::FindStartCode(c.bytes, c.from), c.expected) << c.name;
    }
    const std::vector<uint8_t> two = {0, 0, 1, 0xB3, 0, 0, 1, 0xB8};
    EXPECT_EQ(fmt::FindStartCode(two, 0, 0xB8), 4u);
}

}  // namespace
