/*
 * Tests parseNumber, which accepts a text only when the whole of it is a decimal or 0x-prefixed
 * hexadecimal number inside an inclusive range. It also tests numberRefusal, which builds the
 * message for a refused value. Spaces, a plus sign, exponents in integers and values beyond the
 * type are refused rather than clamped or wrapped.
 */
#include "ParseNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct IntegerCase {
    const char* text;
    std::optional<int64_t> expected;
};

TEST(ParseNumber, IntegersTakeTheWholeTextOrNothing) {
    const IntegerCase cases[] = {
        {"42", 42},
        {"-7", -7},
        {"0x1F", 31},
        {"-0x10", -16},
        {"0", 0},
        {"", {}},
        {"abc", {}},
        {"5s", {}},
        {" 5", {}},
        {"5 ", {}},
        {"+5", {}},
        {"1.5", {}},
        {"-", {}},
        {"0x", {}},
        {"0xZ", {}},
        {"1e3", {}},
        {"9223372036854775808", {}},
        {"-0x8000000000000001", {}},
    };
    // The last two cases are one above INT64_MAX and one below INT64_MIN.
    for (const auto& c : cases)
        EXPECT_EQ(plat::parseNumber<int64_t>(c.text, INT64_MIN, INT64_MAX), c.expected) << c.text;
    // The magnitude 0x8000000000000000 does not fit a positive int64_t, yet the negative value
    // does, so it must be accepted.
    EXPECT_EQ(plat::parseNumber<int64_t>("-0x8000000000000000", INT64_MIN, INT64_MAX), INT64_MIN);
}

TEST(ParseNumber, UnsignedRefusesASignInsteadOfWrapping) {
    EXPECT_EQ(plat::parseNumber<uint64_t>("-1", 0, UINT64_MAX), std::nullopt);
    // A minus sign is refused for unsigned types in hexadecimal too, rather than wrapping -1 to
    // UINT64_MAX.
    EXPECT_EQ(plat::parseNumber<uint64_t>("-0x1", 0, UINT64_MAX), std::nullopt);
    EXPECT_EQ(plat::parseNumber<uint64_t>("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(plat::parseNumber<uint64_t>("18446744073709551616", 0, UINT64_MAX), std::nullopt);
}

TEST(ParseNumber, RangeIsInclusiveAndEnforced) {
    EXPECT_EQ(plat::parseNumber<int>("1", 1, 8), 1);
    EXPECT_EQ(plat::parseNumber<int>("8", 1, 8), 8);
    EXPECT_EQ(plat::parseNumber<int>("0", 1, 8), std::nullopt);
    EXPECT_EQ(plat::parseNumber<int>("9", 1, 8), std::nullopt);
    // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits, so it must be refused.
    EXPECT_EQ(plat::parseNumber<int>("4294967297", INT32_MIN, INT32_MAX), std::nullopt);
}

TEST(ParseNumber, RealsMustBeFinite) {
    const double max = std::numeric_limits<double>::max();
    EXPECT_EQ(plat::parseNumber<double>("29.97", 0, 240), 29.97);
    EXPECT_EQ(plat::parseNumber<double>("-2.5e1", -max, max), -25.0);
    EXPECT_EQ(plat::parseNumber<double>("25", 0, 240), 25.0);
    // "0x10" is refused for reals although integers accept it. "1e400" overflows to infinity, and
    // "241" passes the upper bound of 240.
    for (const char* bad :
         {"nan", "NaN", "-nan", "inf", "-infinity", "1e400", "", "abc", "1.5x", " 1", "241", "0x10"})
        EXPECT_EQ(plat::parseNumber<double>(bad, -max, 240), std::nullopt) << bad;
}

TEST(ParseNumber, RefusalNamesSourceKeyValueAndRange) {
    // The bounds print without trailing zeros (1e6 appears as 1000000). With an empty source, the
    // message starts at the key.
    EXPECT_EQ(plat::numberRefusal("/x/sim.ini [Deck]", "FrameRate", "nan", 1.0, 240.0),
              "/x/sim.ini [Deck]: FrameRate=nan is not a number from 1 to 240");
    EXPECT_EQ(plat::numberRefusal("", "--seconds", "abc", 0.0, 1e6),
              "--seconds=abc is not a number from 0 to 1000000");
}

}  // namespace
