// AAC: the AudioSpecificConfig fields an ADTS header carries, and the header itself.
#include <gtest/gtest.h>

#include <vector>

#include "AacAdtsHeader.h"

namespace fmt {
namespace {

TEST(AacAdtsHeader, ConfigOfLowComplexityStereo48k) {
    // AAC LC (2), 48 kHz (index 3), 2 channels.
    const std::vector<uint8_t> asc = {0x11, 0x90};
    const auto config = ParseAudioSpecificConfig(asc);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->audioObjectType, 2);
    EXPECT_EQ(config->samplingFrequencyIndex, 3);
    EXPECT_EQ(config->channelConfiguration, 2);

    uint8_t header[ADTS_HEADER_SIZE];
    ASSERT_TRUE(WriteAdtsHeader(*config, 100, header));
    // Frame length 107 = 0b0000001101011; buffer fullness 0x7FF.
    EXPECT_EQ(std::vector<uint8_t>(header, header + ADTS_HEADER_SIZE),
              (std::vector<uint8_t>{0xFF, 0xF1, 0x4C, 0x80, 0x0D, 0x7F, 0xFC}));
    EXPECT_FALSE(WriteAdtsHeader(*config, ADTS_MAX_PAYLOAD + 1, header));
}

TEST(AacAdtsHeader, ConfigsAdtsCannotCarryAreRefused) {
    const std::vector<std::vector<uint8_t>> refused = {
        {},            // cut
        {0x12},        // cut
        {0x29, 0x90},  // object type 5 (SBR)
        {0x17, 0x88},  // explicit sampling frequency (index 15)
        {0x11, 0x80},  // no channel configuration
    };
    for (const auto& asc : refused) EXPECT_FALSE(ParseAudioSpecificConfig(asc)) << asc.size();
}

}  // namespace
}  // namespace fmt
