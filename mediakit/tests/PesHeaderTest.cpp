/*
 * Checks ParsePesPacketHeader on PES packets built byte by byte. Stamp codes a 33-bit time, Cat
 * joins byte runs, and Pes adds the start code, stream id and 16-bit length. One table of
 * well-formed MPEG-2 and MPEG-1 packets checks the ids, sizes and times, with -1 where a time or
 * sub-stream is absent. A second table checks that each cut or malformed packet is refused with
 * UMC_ERR_INVALID_STREAM.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PesPacketHeader.h"

using namespace UMC;

namespace {

using Bytes = std::vector<uint8_t>;

// A 33-bit time stamp in its 5 coded bytes with the 4-bit prefix ('0010', '0011', '0001').
Bytes Stamp(uint8_t prefix, uint64_t t) {
    // The 33 bits go out as groups of 3, 8, 7, 8 and 7 bits from the top, and each odd-sized group
    // is followed by a marker bit set to 1; the prefix fills the high nibble of the first byte.
    return {uint8_t(prefix << 4 | ((t >> 29) & 0x0E) | 1), uint8_t(t >> 22), uint8_t((t >> 14) | 1),
            uint8_t(t >> 7), uint8_t((t << 1) | 1)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Start code, stream id and PES_packet_length covering `body` (or the given length).
Bytes Pes(uint8_t id, const Bytes& body, int length = -1) {
    // A negative length means the body's own size, and 0 writes a zero length, as the
    // unbounded-video case does; other values let a case claim a length shorter than its body.
    const size_t n = length < 0 ? body.size() : size_t(length);
    return Cat({{0, 0, 1, id, uint8_t(n >> 8), uint8_t(n)}, body});
}

constexpr uint64_t kPts = 0x1ABCDEF01ull;  // beyond 32 bits
constexpr uint64_t kDts = 0x123456789ull;
const Bytes kPayload = {0xAA, 0xBB, 0xCC};

}  // namespace

TEST(PesHeader, TimesSizesAndSubStreamTable) {
    struct Case {
        const char* name;
        Bytes packet;
        int32_t streamId;
        int32_t subStreamId;
        size_t headerSize;
        size_t payloadSize;
        double pts;
        double dts;
    };
    // Time stamps count 90 kHz ticks, so the parser is expected to report kPts / 90000 seconds.
    const double pts = double(kPts) / 90000.0;
    const double dts = double(kDts) / 90000.0;
    // Header sizes add the 6 fixed bytes, the 3 MPEG-2 flag bytes and the header data length, e.g.
    // 6 + 3 + 10 = 19 for PTS and DTS. The MPEG-1 case counts 2 stuffing, 2 STD buffer and 10 time
    // bytes, so 6 + 14 = 20. Private stream 1's payload keeps its 4 sub-stream bytes (4 + 3 = 7),
    // and a zero packet length gives a payload size of 0.
    const Case cases[] = {
        {"MPEG-2 video with PTS and DTS",
         Pes(0xE0, Cat({{0x80, 0xC0, 10}, Stamp(3, kPts), Stamp(1, kDts), kPayload})), 0xE0, -1, 19, 3, pts,
         dts},
        {"audio with PTS only", Pes(0xC0, Cat({{0x80, 0x80, 5}, Stamp(2, kPts), kPayload})), 0xC0, -1, 14, 3,
         pts, -1},
        {"stuffing after the PTS",
         Pes(0xC0, Cat({{0x80, 0x80, 8}, Stamp(2, kPts), {0xFF, 0xFF, 0xFF}, kPayload})), 0xC0, -1, 17, 3,
         pts, -1},
        {"unbounded video", Pes(0xE0, Cat({{0x80, 0x00, 0}, kPayload}), 0), 0xE0, -1, 9, 0, -1, -1},
        {"private stream 1 names its sub-stream",
         Pes(0xBD, Cat({{0x80, 0x80, 5}, Stamp(2, kPts), {0x80, 1, 0, 1}, kPayload})), 0xBD, 0x80, 14, 7, pts,
         -1},
        {"padding has no optional header", Pes(0xBE, {0xFF, 0xFF}), 0xBE, -1, 6, 2, -1, -1},
        {"MPEG-1: stuffing, STD buffer, PTS and DTS",
         Pes(0xE0, Cat({{0xFF, 0xFF, 0x60, 0x10}, Stamp(3, kPts), Stamp(1, kDts), kPayload})), 0xE0, -1, 20,
         3, pts, dts},
        {"MPEG-1 without times", Pes(0xC0, Cat({{0x0F}, kPayload})), 0xC0, -1, 7, 3, -1, -1},
    };
    for (const Case& c : cases) {
        PesPacketHeader h;
        ASSERT_EQ(ParsePesPacketHeader(c.packet, h), UMC_OK) << c.name;
        EXPECT_EQ(h.streamId, c.streamId) << c.name;
        EXPECT_EQ(h.subStreamId, c.subStreamId) << c.name;
        EXPECT_EQ(h.headerSize, c.headerSize) << c.name;
        EXPECT_EQ(h.payloadSize, c.payloadSize) << c.name;
        EXPECT_DOUBLE_EQ(h.pts, c.pts) << c.name;
        EXPECT_DOUBLE_EQ(h.dts, c.dts) << c.name;
    }
}

TEST(PesHeader, HeaderOverrunningThePacketIsInvalid) {
    const Bytes good = Pes(0xE0, Cat({{0x80, 0xC0, 10}, Stamp(3, kPts), Stamp(1, kDts), kPayload}));
    struct Case {
        const char* name;
        Bytes packet;
    };
    // Each packet breaks one bound: the good packet has a 19-byte header, so cuts at 15 and 5 end
    // inside the stamps and inside the 6 fixed bytes.
    const Case cases[] = {
        {"cut inside the time stamps", Bytes(good.begin(), good.begin() + 15)},
        {"cut inside the fixed header", Bytes(good.begin(), good.begin() + 5)},
        {"header data length past the packet", Pes(0xE0, {0x80, 0x80, 200, 0x21})},
        {"no start code", Cat({{0, 0, 2}, Bytes(good.begin() + 3, good.end())})},
        {"packet length ending inside the header",
         Pes(0xE0, Cat({{0x80, 0xC0, 10}, Stamp(3, kPts), Stamp(1, kDts)}), 5)},
        {"private stream 1 without its sub-stream byte", Pes(0xBD, Cat({{0x80, 0x80, 5}, Stamp(2, kPts)}))},
        {"MPEG-1 with 17 stuffing bytes", Pes(0xC0, Cat({Bytes(17, 0xFF), {0x0F}}))},
        {"MPEG-1 with an unknown marker", Pes(0xC0, {0x50, 0x00, 0x40})},
    };
    for (const Case& c : cases) {
        PesPacketHeader h;
        EXPECT_EQ(ParsePesPacketHeader(c.packet, h), UMC_ERR_INVALID_STREAM) << c.name;
    }
}
