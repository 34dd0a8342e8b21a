// The transport-stream generator without a decoder: packet grid and prefixes, continuity
// counters, PSI CRCs, PCR order, the constant mux rate, option checks, and the time code and
// recording date and time across jumps.
#include <gtest/gtest.h>

#include <map>

#include "TsPacketWriter.h"
#include "TsStreamGenerator.h"

namespace streamgen {
namespace {

using Bytes = std::vector<uint8_t>;

struct Packet {
    std::span<const uint8_t> bytes;  // 188
    uint32_t prefix = 0;             // 192-byte form only
    // Takes the 13-bit PID from the low five bits of byte 1 and all of byte 2.
    uint16_t pid() const { return uint16_t((bytes[1] & 0x1F) << 8 | bytes[2]); }
    bool unitStart() const { return bytes[1] & 0x40; }
    uint8_t control() const { return bytes[3] & 0x30; }
    uint8_t continuity() const { return bytes[3] & 0x0F; }
    // Yields a value only if the adaptation field is present (control bit 0x20), is at least 7
    // bytes long and sets the PCR flag. The 33-bit base is then scaled by 300 and the 9-bit
    // extension is added, giving 27 MHz ticks: base 1 with extension 5 gives 305.
    std::optional<uint64_t> pcr27() const {
        if (!(control() & 0x20) || bytes[4] < 7 || !(bytes[5] & 0x10)) return std::nullopt;
        const uint8_t* p = &bytes[6];
        const uint64_t base = uint64_t(p[0]) << 25 | uint64_t(p[1]) << 17 | uint64_t(p[2]) << 9 |
                              uint64_t(p[3]) << 1 | p[4] >> 7;
        return base * 300 + ((p[4] & 1) << 8 | p[5]);
    }
    std::span<const uint8_t> payload() const {
        // With both an adaptation field and a payload, the payload starts after the length byte
        // and the field. With a payload only, it starts at byte 4. Any other control value gives
        // an empty span.
        const size_t at = control() == 0x30 ? 5 + bytes[4] : control() == 0x10 ? 4 : kTsPacketBytes;
        return at < kTsPacketBytes ? bytes.subspan(at) : std::span<const uint8_t>{};
    }
};

// Steps through the stream in size-byte units and drops any partial tail. The bytes before each
// 188-byte packet are read big-endian into the prefix. For 188-byte packets nothing is skipped and
// the prefix stays 0. The spans point into the stream, so the stream must outlive the result.
std::vector<Packet> Packets(const Bytes& stream, size_t size) {
    std::vector<Packet> out;
    const size_t skip = size - kTsPacketBytes;
    for (size_t at = 0; at + size <= stream.size(); at += size) {
        Packet p;
        p.bytes = std::span(stream).subspan(at + skip, kTsPacketBytes);
        for (size_t i = 0; i < skip; ++i) p.prefix = p.prefix << 8 | stream[at + i];
        out.push_back(p);
    }
    return out;
}

// EXPECT rather than ASSERT, so a failure is recorded but the caller still gets the stream, which
// may be empty.
Bytes Generate(const TsStreamOptions& o) {
    std::string error;
    TsStreamGenerator g(o, &error);
    EXPECT_TRUE(g.valid()) << error;
    Bytes s = g.generate(&error);
    EXPECT_FALSE(s.empty()) << error;
    return s;
}

TEST(TsGeneratorTest, PacketsAreWellFormed) {
    for (size_t size : {kTsPacketBytes, kTsSourcePacketBytes}) {
        SCOPED_TRACE(size);
        TsStreamOptions o;
        o.preset = "720p50";
        o.registration = TsRegistration::Mtrm;
        o.gops = 2;
        o.gopLength = 3;
        o.packetSize = size;
        const Bytes stream = Generate(o);
        ASSERT_EQ(stream.size() % size, 0u);
        // Expected next counter per PID. The first packet seen on a PID only seeds it.
        std::map<uint16_t, int> next;
        uint64_t lastPcr = 0;
        uint32_t lastPrefix = 0;
        int pcrs = 0, sections = 0;
        for (const Packet& p : Packets(stream, size)) {
            ASSERT_EQ(p.bytes[0], 0x47);
            // The counter advances with every packet that has a payload, and only then.
            const bool hasPayload = p.control() & 0x10;
            if (p.pid() != kTsNullPid && next.count(p.pid())) {
                // A packet without a payload repeats the last counter, so the check is next minus
                // one mod 16: an expected 0 means 15.
                EXPECT_EQ(p.continuity(), hasPayload ? next[p.pid()] : (next[p.pid()] + 15) % 16) << p.pid();
            }
            if (hasPayload) next[p.pid()] = (p.continuity() + 1) % 16;
            if (auto pcr = p.pcr27()) {
                EXPECT_GE(*pcr, lastPcr);
                lastPcr = *pcr;
                ++pcrs;
            }
            if (size == kTsSourcePacketBytes) {
                // Only the low 25 bits may be set. The low 12 bits must stay below 3072.
                EXPECT_EQ(p.prefix >> 25, 0u);  // reserved bits
                EXPECT_LT(p.prefix & 0xFFF, 3072u);
                EXPECT_GE(p.prefix, lastPrefix);  // the stream is shorter than one second
                lastPrefix = p.prefix;
            }
            if ((p.pid() == 0 || p.pid() == TsPids::kPmt) && p.unitStart()) {
                // CRC over the whole section, CRC included, is 0 for an intact section.
                const auto payload = p.payload();
                // The payload starts with the pointer field, so this assumes it is 0. The 12-bit
                // section length in payload bytes 2–3 plus the 3 header bytes covers the table id
                // through the CRC: a length of 13 checks 16 bytes.
                const size_t length = 3 + ((payload[2] & 0x0F) << 8 | payload[3]);
                EXPECT_EQ(PsiCrc32(payload.subspan(1, length)), 0u);
                ++sections;
            }
        }
        // 2 GOPs of 3 pictures each.
        EXPECT_EQ(pcrs, 6);  // one per picture
        EXPECT_GE(sections, 2);
    }
}

TEST(TsGeneratorTest, NullPacketsFillToTheMuxRate) {
    TsStreamOptions o;
    o.preset = "480i60";
    o.registration = TsRegistration::None;
    o.gops = 2;
    o.gopLength = 6;
    o.muxRate = 6'000'000;
    const Bytes stream = Generate(o);
    const auto packets = Packets(stream, kTsPacketBytes);
    size_t nulls = 0;
    for (const Packet& p : packets) nulls += p.pid() == kTsNullPid;
    // At 6 Mbit/s the padding must make up more than a quarter of all packets.
    EXPECT_GT(nulls, packets.size() / 4);
    // Every PCR tells the time at which its packet arrives at the mux rate (within one packet).
    const double packetTime27 = 188.0 * 8 * 27e6 / double(o.muxRate);
    for (size_t i = 0; i < packets.size(); ++i) {
        if (auto pcr = packets[i].pcr27()) {
            EXPECT_NEAR(double(*pcr), double(i) * packetTime27, packetTime27);
        }
    }
}

TEST(TsGeneratorTest, RejectsOptionsItCannotMake) {
    struct Case {
        const char* name;
        void (*change)(TsStreamOptions&);
    };
    // Each case changes one field of the default options. Both a false valid() and a non-empty
    // error are required.
    const Case cases[] = {
        {"unknown preset", [](TsStreamOptions& o) { o.preset = "1080i59"; }},
        {"packet size", [](TsStreamOptions& o) { o.packetSize = 204; }},
        {"no GOP", [](TsStreamOptions& o) { o.gops = 0; }},
        {"time code frames",
         [](TsStreamOptions& o) {
             // Frame 30 must be rejected.
             o.timecode = {0, 0, 0, 30};
         }},
        {"date", [](TsStreamOptions& o) { o.recDateTime.month = 13; }},
        {"no such day", [](TsStreamOptions& o) { o.recDateTime = {2023, 2, 29, 12, 0, 0}; }},
        {"jump",
         [](TsStreamOptions& o) {
             // A jump at GOP -1.
             o.jumps.push_back({-1, std::nullopt, std::nullopt});
         }},
    };
    for (const Case& c : cases) {
        TsStreamOptions o;
        c.change(o);
        std::string error;
        EXPECT_FALSE(TsStreamGenerator(o, &error).valid()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(TsGeneratorTest, TimecodeAndRecordingTimeJumpAtTheirGop) {
    TsStreamOptions o;
    o.preset = "720p60";
    o.gopLength = 6;
    o.timecode = {23, 59, 59, 28};
    o.recDateTime = {2024, 12, 31, 23, 59, 59};
    // With 6 pictures per GOP, this jump takes effect at picture 12 and the next one at picture
    // 18.
    o.jumps.push_back({2, DvTimecode{1, 0, 0, 0}, std::nullopt});
    o.jumps.push_back({3, std::nullopt, DvDateTime{2025, 3, 1, 8, 0, 0}});
    TsStreamGenerator g(o);
    ASSERT_TRUE(g.valid());
    auto tc = [&](int64_t n) {
        const DvTimecode t = g.timecodeOf(n);
        return std::vector<int>{t.hours, t.minutes, t.seconds, t.frames};
    };
    // 59.94 pictures a second: two pictures to a time-code frame; past midnight it wraps.
    EXPECT_EQ(tc(0), (std::vector<int>{23, 59, 59, 28}));
    // Picture 3 is 1 frame on from 28, and picture 4 reaches 30, which wraps to 00:00:00:00.
    EXPECT_EQ(tc(3), (std::vector<int>{23, 59, 59, 29}));
    EXPECT_EQ(tc(4), (std::vector<int>{0, 0, 0, 0}));
    // (11 − 4) / 2 = 3 frames past midnight.
    EXPECT_EQ(tc(11), (std::vector<int>{0, 0, 0, 3}));
    EXPECT_EQ(tc(12), (std::vector<int>{1, 0, 0, 0}));
    auto rec = [&](int64_t n) {
        const DvDateTime t = g.recDateTimeOf(n);
        return std::vector<int>{t.year, t.month, t.day, t.hours, t.minutes, t.seconds};
    };
    EXPECT_EQ(rec(0), (std::vector<int>{2024, 12, 31, 23, 59, 59}));
    // Picture 17 is the last one before GOP 3, so the recorded time is unchanged up to here.
    EXPECT_EQ(rec(17), (std::vector<int>{2024, 12, 31, 23, 59, 59}));
    EXPECT_EQ(rec(18), (std::vector<int>{2025, 3, 1, 8, 0, 0}));
    // 60 pictures later the recorded time has advanced by one second.
    EXPECT_EQ(rec(18 + 60), (std::vector<int>{2025, 3, 1, 8, 0, 1}));
    TsStreamOptions noJump = o;
    noJump.jumps.clear();
    // Without jumps, one second past 23:59:59 on 31 December crosses into the new year.
    EXPECT_EQ(TsStreamGenerator(noJump).recDateTimeOf(60).year, 2025);
}

}  // namespace
}  // namespace streamgen
