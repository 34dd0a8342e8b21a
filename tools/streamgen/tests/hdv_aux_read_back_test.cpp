// The HDV auxiliary packs read back from the generator's PES packets and private data: the format
// layer's walk and pack parsers find what the generator wrote, and stop at broken lengths.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "HdvAuxPacks.h"
#include "TsHdvAux.h"
#include "TsPacketWriter.h"

namespace streamgen {
namespace {

using namespace fmt;
using Bytes = std::vector<uint8_t>;

TEST(HdvAuxPacksTest, TshvPacksRoundTripFromTheGenerator) {
    DvTimePackValues values;
    values.timecode = {1, 2, 3, 4};
    values.recDateTime = {2024, 5, 17, 10, 20, 30};
    const Bytes pes = BuildTshvAuxPes(0x1'2345'6789ull, TshvVideoFlags(4, true), values, 0x06);
    std::vector<uint8_t> tags;
    std::optional<TshvDPack> d;
    int32_t frameKind = -1;
    EXPECT_TRUE(ForEachTshvPack(pes, [&](uint8_t tag, std::span<const uint8_t> pack) {
        tags.push_back(tag);
        if (tag == kTshvDPackTag && ParseTshvDPack(pack, d.emplace()) != ParseStatus::Ok) d.reset();
        if (tag == kTshvHPackTag) frameKind = TshvFrameKind(pack);
    }));
    EXPECT_EQ(tags, (std::vector<uint8_t>{'D', 'H'}));
    EXPECT_EQ(frameKind, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->timeStamp, 0x1'2345'6789ull);
    EXPECT_EQ(d->videoFlags, 0x84);
    EXPECT_EQ(d->timecode, (PackData{0x04, 0x03, 0x02, 0x01}));
    // Date and time follow the time code (DV layout: day, month, year; seconds, minutes, hours).
    ASSERT_TRUE(d->recDate && d->recTime);
    EXPECT_EQ((*d->recDate)[1] & 0x3F, 0x17);
    EXPECT_EQ((*d->recDate)[2] & 0x1F, 0x05);
    EXPECT_EQ((*d->recDate)[3], 0x24);
    EXPECT_EQ((*d->recTime)[1] & 0x7F, 0x30);
    EXPECT_EQ((*d->recTime)[3] & 0x3F, 0x10);

    // Without a time code the date moves up by four bytes.
    values.timecodeMode = DvPackMode::Absent;
    const Bytes noTc = BuildTshvAuxPes(0, 0, values, std::nullopt);
    TshvDPack d2;
    ASSERT_EQ(ParseTshvDPack(std::span(noTc).subspan(6, noTc[7] + 2), d2), ParseStatus::Ok);
    EXPECT_FALSE(d2.timecode);
    ASSERT_TRUE(d2.recDate);
    EXPECT_EQ((*d2.recDate)[3], 0x24);
}

TEST(HdvAuxPacksTest, TshvWalkIsBoundedByTheStartCodeAndTheLengths) {
    DvTimePackValues values;
    Bytes pes = BuildTshvAuxPes(0, 0, values, 0x05);
    auto count = [](std::span<const uint8_t> bytes) {
        int n = 0;
        const bool started = ForEachTshvPack(bytes, [&](uint8_t, std::span<const uint8_t>) { ++n; });
        return started ? n : -1;
    };
    EXPECT_EQ(count(pes), 2);
    // PES_packet_length shortened to the 'D' pack: the 'H' pack is outside the PES.
    Bytes shortPes = pes;
    shortPes[5] = 64;
    EXPECT_EQ(count(shortPes), 1);
    // A pack whose length runs past the bytes ends the walk.
    Bytes overrun = pes;
    overrun[6 + 64 + 1] = 0xF0;
    EXPECT_EQ(count(overrun), 1);
    // Not an auxiliary PES.
    Bytes other = pes;
    other[3] = 0xBE;
    EXPECT_EQ(count(other), -1);
    // A 'D' pack too short for its picture flags is no 'D' pack; an 'H' pack too short has kind 0.
    TshvDPack d;
    EXPECT_EQ(ParseTshvDPack(Bytes{'D', 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, d),
              ParseStatus::NeedMore);
    EXPECT_EQ(ParseTshvDPack(Bytes{'H', 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, d),
              ParseStatus::Invalid);
    EXPECT_EQ(TshvFrameKind(Bytes{'H', 6, 0, 0, 0, 0, 0, 0}), 0);
}

TEST(HdvAuxPacksTest, DvpkPacketsFromTheGenerator) {
    DvTimePackValues values;
    values.timecode = {23, 59, 58, 29};
    TsPacketWriter w(kTsPacketSize);
    w.writePrivateData(0x812, BuildDvpkPrivateData(values));
    const Bytes packet = w.output();
    EXPECT_TRUE(HasDvpkTag(packet));
    const MtrmPacks packs = ReadMtrmPacks(packet);
    EXPECT_EQ(packs.timecode, (PackData{0x29, 0x58, 0x59, 0x23}));
    ASSERT_TRUE(packs.recDate && packs.recTime);
    EXPECT_EQ((*packs.recDate)[3], 0x24);

    values.timecodeMode = DvPackMode::Absent;
    values.recDateTimeMode = DvPackMode::Absent;
    TsPacketWriter w2(kTsPacketSize);
    w2.writePrivateData(0x812, BuildDvpkPrivateData(values));
    const MtrmPacks none = ReadMtrmPacks(w2.output());
    EXPECT_FALSE(none.timecode || none.recDate || none.recTime);
    EXPECT_FALSE(HasDvpkTag(std::span(packet).first(100)));
}

}  // namespace
}  // namespace streamgen
