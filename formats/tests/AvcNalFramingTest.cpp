// H.264 framing: an avcC record's parameter sets in start-code form, and length prefixes replaced
// by start codes without a step outside the sample.
#include <gtest/gtest.h>

#include <vector>

#include "AvcNalFraming.h"

namespace fmt {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(AvcNalFraming, ParameterSetsOfAConfigurationRecord) {
    // Version 1, profile 66, level 30, 4-byte lengths; one SPS of 3 bytes, two PPS of 2 and 1.
    const Bytes avcC = {1, 66, 0, 30, 0xFF, 0xE1, 0, 3, 0x67, 1, 2, 2, 0, 2, 0x68, 3, 0, 1, 0x68};
    EXPECT_EQ(AvcParameterSetsAnnexB(avcC),
              (Bytes{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x68}));
}

TEST(AvcNalFraming, ACutRecordGivesNoParameterSets) {
    for (const Bytes& avcC : {Bytes{}, Bytes{1, 66, 0, 30, 0xFF}, Bytes{1, 66, 0, 30, 0xFF, 0xE1, 0, 9, 0x67},
                              Bytes{1, 66, 0, 30, 0xFF, 0xE1, 0, 1, 0x67}}) {
        EXPECT_TRUE(AvcParameterSetsAnnexB(avcC).empty()) << avcC.size();
    }
}

struct PrefixCase {
    const char* name;
    Bytes sample;
    Bytes expected;
    bool whole;
};

TEST(AvcNalFraming, LengthPrefixesBecomeStartCodes) {
    const PrefixCase cases[] = {
        {"two units", {0, 0, 0, 2, 0x65, 9, 0, 0, 0, 1, 0x41}, {0, 0, 0, 1, 0x65, 9, 0, 0, 0, 1, 0x41}, true},
        // Four bytes or fewer after the last unit are no unit of their own.
        {"short tail", {0, 0, 0, 1, 0x65, 0, 0, 0, 7}, {0, 0, 0, 1, 0x65, 0, 0, 0, 7}, true},
        {"length past the sample",
         {0, 0, 0, 1, 0x65, 0, 0, 0, 9, 0x41},
         {0, 0, 0, 1, 0x65, 0, 0, 0, 9, 0x41},
         false},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0x65}, {0xFF, 0xFF, 0xFF, 0xFF, 0x65}, false},
    };
    for (const PrefixCase& c : cases) {
        Bytes sample = c.sample;
        EXPECT_EQ(ReplaceLengthPrefixes(sample), c.whole) << c.name;
        EXPECT_EQ(sample, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace fmt
