// The AC-3 syncinfo: frame lengths of table 5.18 at the three sample rates, and what is refused.
#include <gtest/gtest.h>

#include <array>

#include "Ac3SyncInfo.h"

namespace {

using fmt::Ac3SyncInfo;
using fmt::ParseStatus;

// Six bytes: syncword 0x0B77 and a zero crc1, then byte 4 with fscod in its top 2 bits and
// frmsizecod in its low 6, then byte 5 with bsid above a zero bsmod. Fscod 1 with frmsizecod 37
// gives 0x65.
std::array<uint8_t, 6> SyncInfo(uint8_t fscod, uint8_t frmsizecod, uint8_t bsid = 8) {
    return {0x0B,
            0x77,
            0x00,
            0x00,
            static_cast<uint8_t>(fscod << 6 | frmsizecod),
            static_cast<uint8_t>(bsid << 3)};
}

TEST(Ac3SyncInfoTest, FrameLengthsOfTheTable) {
    struct Case {
        uint8_t fscod, frmsizecod;
        uint32_t rate, bitRate, frameBytes;
    };
    // Each length is the bit rate over 1536 samples: 32 kb/s at 48 kHz is 1024 bits, or 128 bytes,
    // and at 32 kHz it is 192 bytes. At 44.1 kHz it is 139.3 bytes, so the even and odd code of
    // that rate give 138 and 140.
    const Case cases[] = {
        {0, 0, 48000, 32000, 128}, {0, 20, 48000, 192000, 768},  {0, 37, 48000, 640000, 2560},
        {1, 0, 44100, 32000, 138}, {1, 1, 44100, 32000, 140},    {1, 37, 44100, 640000, 2788},
        {2, 0, 32000, 32000, 192}, {2, 36, 32000, 640000, 3840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.fscod) << "/" << int(c.frmsizecod));
        Ac3SyncInfo info;
        ASSERT_EQ(fmt::ReadAc3SyncInfo(SyncInfo(c.fscod, c.frmsizecod), info), ParseStatus::Ok);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.bitRate, c.bitRate);
        EXPECT_EQ(info.frameBytes, c.frameBytes);
    }
}

TEST(Ac3SyncInfoTest, RefusesWhatIsNoAc3Syncframe) {
    Ac3SyncInfo info;
    auto bytes = SyncInfo(0, 20);
    // Cut before byte 5, where bsid lies.
    EXPECT_EQ(fmt::ReadAc3SyncInfo(std::span(bytes).first(5), info), ParseStatus::NeedMore);
    bytes[1] = 0x78;
    EXPECT_EQ(fmt::ReadAc3SyncInfo(bytes, info), ParseStatus::Invalid);
    EXPECT_EQ(fmt::ReadAc3SyncInfo(SyncInfo(3, 20), info), ParseStatus::Invalid);      // reserved fscod
    EXPECT_EQ(fmt::ReadAc3SyncInfo(SyncInfo(0, 38), info), ParseStatus::Invalid);      // beyond the table
    EXPECT_EQ(fmt::ReadAc3SyncInfo(SyncInfo(0, 20, 16), info), ParseStatus::Invalid);  // E-AC-3
}

// acmod and lfeon: the mix-level fields between them come and go with acmod, so lfeon moves.
TEST(Ac3SyncInfoTest, ChannelsOfTheCodingModeAndTheLfeFlag) {
    struct Case {
        const char* name;
        uint8_t acmodByte;  // the byte after bsid and bsmod
        uint8_t acmod;
        bool lfeon;
        int32_t channels;
    };
    const Case cases[] = {
        {"1+1 with LFE", 0x10, 0, true, 3},
        {"centre alone, no centre mix level", 0x30, 1, true, 2},
        {"2/0 with dsurmod", 0x44, 2, true, 3},
        {"3/0 with cmixlev", 0x64, 3, true, 4},
        {"2/2 with surmixlev", 0xC4, 6, true, 5},
        {"3/2 with both mix levels and LFE", 0xE1, 7, true, 6},
        {"3/2, mix levels all ones, no LFE", 0xFE, 7, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // acmodByte holds acmod in its top 3 bits, then the mix-level fields that acmod calls for,
        // then lfeon. 0xE1 is 111 00 00 1, so acmod 7 with LFE; 0x30 is 001 1, so acmod 1 with
        // lfeon straight after it.
        const std::array<uint8_t, 8> bytes = {0x0B, 0x77, 0x00, 0x00, 0x14, 8 << 3, c.acmodByte, 0x00};
        fmt::Ac3ChannelInfo info;
        ASSERT_EQ(fmt::ReadAc3ChannelInfo(bytes, info), ParseStatus::Ok);
        EXPECT_EQ(info.acmod, c.acmod);
        EXPECT_EQ(info.lfeon, c.lfeon);
        EXPECT_EQ(info.channels(), c.channels);
    }
    fmt::Ac3ChannelInfo info;
    const std::array<uint8_t, 8> noSync = {0x0B, 0x78, 0x00, 0x00, 0x14, 8 << 3, 0xE1, 0x00};
    EXPECT_EQ(fmt::ReadAc3ChannelInfo(noSync, info), ParseStatus::Invalid);
    // Seven bytes with a wrong syncword give NeedMore, so the length is checked before the
    // syncword.
    EXPECT_EQ(fmt::ReadAc3ChannelInfo(std::span(noSync).first(7), info), ParseStatus::NeedMore);
}

}  // namespace
