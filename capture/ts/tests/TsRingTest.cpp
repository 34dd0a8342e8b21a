// Packets in the capture ring: the sync test and the packet walk across the ring's end.
#include <gtest/gtest.h>

#include "TsTestSupport.h"

namespace capture::test {
namespace {

Bytes Packets(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) {
        Bytes p(kTsPacketSize, uint8_t(i));
        p[0] = kTsSyncByte;
        p[1] = 0;
        p[2] = uint8_t(i);
        p[3] = 0x10;
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

TEST(CheckTsSyncTest, AcrossTheRingEnd) {
    TestRing ring(6);
    const uint32_t at = 4 * kTsPacketSize;
    const uint32_t end = ring.put(at, Packets(4));  // packets 4, 5, then 0, 1 of the ring
    EXPECT_EQ(end, 2 * kTsPacketSize);
    EXPECT_TRUE(CheckTsSync(ring.view(), at, end));
    ring.bytes[kTsPacketSize] = 0x00;  // the fourth packet, after the wrap
    EXPECT_FALSE(CheckTsSync(ring.view(), at, end));
    ring.bytes[kTsPacketSize] = kTsSyncByte;
    ring.bytes[5 * kTsPacketSize] = 0x46;  // the second, before the wrap
    EXPECT_FALSE(CheckTsSync(ring.view(), at, end));
    // The bytes outside read..end are not looked at; equal positions hold no packet.
    EXPECT_TRUE(CheckTsSync(ring.view(), 0, 2 * kTsPacketSize));
    EXPECT_TRUE(CheckTsSync(ring.view(), at, at));
}

TEST(CheckTsSyncTest, PacketStartsOffTheRingGrid) {
    // A read position that is not a multiple of 188: one packet straddles the ring's end.
    TestRing ring(4);
    const uint32_t at = 700;
    const uint32_t end = ring.put(at, Packets(3));
    EXPECT_TRUE(CheckTsSync(ring.view(), at, end));
    std::vector<uint16_t> pids;
    std::array<uint8_t, kTsPacketSize> scratch{};
    ForEachTsPacket(ring.view(), at, end, scratch, [&](const TsPacket& p) {
        EXPECT_TRUE(p.sync);
        EXPECT_EQ(p.payload.back(), uint8_t(p.pid));
        pids.push_back(p.pid);
        return false;
    });
    EXPECT_EQ(pids, (std::vector<uint16_t>{0, 1, 2}));
    // A trailing partial packet is not walked; positions outside the ring give no packets.
    EXPECT_EQ(TsPacketCount(ring.view(), at, ring.view().advance(end, 100)), 3u);
    EXPECT_EQ(TsPacketCount(ring.view(), at, 10000), 0u);
}

}  // namespace
}  // namespace capture::test
