// Time codes of transport streams: the GOP header, the TSHV 'D' pack and the MTRM 0x13 pack,
// with the cases that leave the time code unknown; and the readers over generated streams.
#include <gtest/gtest.h>

#include "TsHdvAux.h"
#include "TsStreamGenerator.h"
#include "TsTestSupport.h"
#include "TsTimecodeReader.h"

namespace capture::test {
namespace {

// The four time code fields and the unknown flag are copied out of a TimecodeStore, so that
// EXPECT_EQ can compare and print them as one value.
struct Fields {
    uint8_t hours, minutes, seconds, frames;
    uint32_t unknown;
};
Fields Of(const TimecodeStore& s) { return {s.hours, s.minutes, s.seconds, s.frames, s.unknown}; }
bool operator==(const Fields& a, const Fields& b) {
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.frames == b.frames &&
           a.unknown == b.unknown;
}
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << int(f.hours) << ":" << int(f.minutes) << ":" << int(f.seconds) << ":" << int(f.frames)
              << " unknown " << f.unknown;
}

// One packet through a reader, starting from a store holding 09:09:09:09 (known).
struct ReaderCase {
    const char* name;
    Bytes packet;
    bool result;
    Fields after;
};
// This is the expected result for a reader that leaves the store alone: 09:09:09:09 and still
// known.
constexpr Fields kBefore{9, 9, 9, 9, 0};

template <class Reader>
void CheckCases(const std::vector<ReaderCase>& cases, Reader read) {
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh store holding kBefore, so a field the reader does not
        // write shows up as 9.
        TimecodeStore store{9, 9, 9, 9, 0};
        EXPECT_EQ(read(Packet(c.packet), store), c.result);
        EXPECT_EQ(Of(store), c.after);
    }
}

// Places the time code bytes after a GOP start code, followed by a picture start code, in one
// video PES on kVideo.
Bytes GopPacket(std::initializer_list<uint8_t> timeCode) {
    Bytes es = {0x00, 0x00, 0x01, 0xB8};
    es.insert(es.end(), timeCode);
    es.insert(es.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F});
    return PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, es));
}

TEST(GopTimecodeTest, Cases) {
    // A payload that ends inside a GOP header.
    Bytes cut(kTsPacketSize, 0x00);
    // The header carries PID kVideo and payload-only control 0x10. The rest of the payload is zero
    // except for the tail.
    cut[0] = kTsSyncByte;
    cut[1] = kVideo >> 8;
    cut[2] = kVideo & 0xFF;
    cut[3] = 0x10;
    // The GOP start code and only three of the four time code bytes end the packet, so the GOP
    // header runs past its end.
    const Bytes tail = {0x00, 0x00, 0x01, 0xB8, 0x04, 0x28, 0x80};
    std::copy(tail.begin(), tail.end(), cut.end() - tail.size());
    // The GOP reader returns true whenever it finds the header, even when a field is out of range.
    // It then writes the fields as read and sets unknown. An all-ones header leaves the old fields
    // and sets unknown. Worked example: 0x04 0x28 0x80 0x80 splits into drop flag 0, hours 00001,
    // minutes 000010, a marker bit, seconds 000100 and pictures 000001, which gives 01:02:04:01.
    CheckCases(
        {
            {"01:02:04:01", GopPacket({0x04, 0x28, 0x80, 0x80}), true, {1, 2, 4, 1, 0}},
            {"all ones", GopPacket({0xFF, 0xFF, 0xFF, 0xFF}), true, {9, 9, 9, 9, 1}},
            {"hours 25", GopPacket({0x64, 0x08, 0x00, 0x00}), true, {25, 0, 0, 0, 1}},
            {"seconds 60", GopPacket({0x00, 0x0F, 0x80, 0x00}), true, {0, 0, 60, 0, 1}},
            {"no GOP header", PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs({}))), false,
             kBefore},
            {"other PID",
             [] {
                 Bytes p = GopPacket({0x04, 0x28, 0x80, 0x80});
                 // Flipping the PID's low bit turns 0x810 into 0x811, which the reader must
                 // ignore.
                 p[2] ^= 1;
                 return p;
             }(),
             false, kBefore},
            {"GOP header cut by the packet's end", cut, false, kBefore},
        },
        [](const TsPacket& p, TimecodeStore& s) { return ParseGopTimecode(p, kVideo, s); });
}

Bytes AuxPacket(const streamgen::DvTimePackValues& values) {
    return PesPackets(kA1, streamgen::BuildTshvAuxPes(0, 0, values, std::nullopt));
}

TEST(TshvTimecodeTest, Cases) {
    streamgen::DvTimePackValues value;
    value.timecode = {12, 34, 56, 7};
    streamgen::DvTimePackValues absent = value;
    absent.timecodeMode = streamgen::DvPackMode::Absent;
    streamgen::DvTimePackValues ones = value;
    ones.timecodeMode = streamgen::DvPackMode::AllOnes;
    Bytes truncated = AuxPacket(value);
    truncated[Packet(truncated).payloadOffset() + 7] = 0xC0;  // 'D' pack length past the packet
    Bytes adaptationOnly(kTsPacketSize, 0xFF);
    adaptationOnly[0] = kTsSyncByte;
    adaptationOnly[1] = kA1 >> 8;
    adaptationOnly[2] = kA1 & 0xFF;
    // Control 0x20 means an adaptation field and no payload. A length of 183 fills the rest of the
    // packet, since 188 - 4 - 1 = 183.
    adaptationOnly[3] = 0x20;
    adaptationOnly[4] = 183;
    // A PES whose 'D' pack has no time code, then one that has, in one payload: the search goes on
    // to the second.
    Bytes both = streamgen::BuildTshvAuxPes(0, 0, absent, std::nullopt);
    const Bytes second = streamgen::BuildTshvAuxPes(0, 0, value, std::nullopt);
    both.insert(both.end(), second.begin(), second.end());
    const Bytes twoPes = PesPackets(kA1, both);

    // The TSHV reader marks the time code unknown, keeping the old fields, when it finds no usable
    // 'D' pack: none present, a truncated one, or a packet on another PID. An all-ones pack clears
    // the store to a known zero but still returns false. An adaptation-only packet leaves the
    // store untouched.
    CheckCases(
        {
            {"time code", AuxPacket(value), true, {12, 34, 56, 7, 0}},
            {"second PES", twoPes, true, {12, 34, 56, 7, 0}},
            {"no time code", AuxPacket(absent), false, {9, 9, 9, 9, 1}},
            {"all ones", AuxPacket(ones), false, {0, 0, 0, 0, 0}},
            {"truncated D pack", truncated, false, {9, 9, 9, 9, 1}},
            {"video packet", GopPacket({0x04, 0x28, 0x80, 0x80}), false, {9, 9, 9, 9, 1}},
            {"adaptation only", adaptationOnly, false, kBefore},
        },
        [](const TsPacket& p, TimecodeStore& s) { return ParseTshvTimecode(p, kA1, s); });
}

Bytes DvpkPacket(const streamgen::DvTimePackValues& values) {
    streamgen::TsPacketWriter w(kTsPacketSize);
    w.writePrivateData(kA2, streamgen::BuildDvpkPrivateData(values));
    return w.output();
}

TEST(MtrmTimecodeTest, Cases) {
    streamgen::DvTimePackValues value;
    value.timecode = {23, 59, 59, 29};
    streamgen::DvTimePackValues ones = value;
    ones.timecodeMode = streamgen::DvPackMode::AllOnes;
    streamgen::DvTimePackValues absent = value;
    absent.timecodeMode = streamgen::DvPackMode::Absent;
    Bytes withPayload = DvpkPacket(value);
    // Setting control to 0x3 (adaptation field plus payload) makes the packet no longer
    // adaptation-only. The MTRM reader then skips it.
    withPayload[3] = (withPayload[3] & 0x0F) | 0x30;

    // Unlike the TSHV reader, the MTRM reader returns true for an all-ones 0x13 pack. It writes
    // the fields taken from those bytes and flags them unknown.
    CheckCases(
        {
            {"time code", DvpkPacket(value), true, {23, 59, 59, 29, 0}},
            {"all ones", DvpkPacket(ones), true, {45, 85, 85, 45, 1}},
            {"no 0x13 pack", DvpkPacket(absent), false, kBefore},
            {"not adaptation only", withPayload, false, kBefore},
        },
        [](const TsPacket& p, TimecodeStore& s) { return ParseMtrmTimecode(p, kA2, s); });
}

TimecodeStore ReadGenerated(const streamgen::TsStreamOptions& o, TsDetectionState& ts,
                            size_t fromPacket = 0) {
    std::string error;
    streamgen::TsStreamGenerator g(o, &error);
    const Bytes stream = g.generate(&error);
    EXPECT_FALSE(stream.empty()) << error;
    Detector d;
    // A full poll first fills the detection state, including the registration and PIDs, which
    // ReadTsTimecode relies on to choose its source.
    d.poll(stream);
    ts = d.ts;
    // With one spare packet, a stream of whole packets fits from position 0 without wrapping.
    TestRing ring(static_cast<uint32_t>(stream.size() / kTsPacketSize + 1));
    const uint32_t end = ring.put(0, stream);
    TimecodeStore store;
    std::array<uint8_t, kTsPacketSize> scratch{};
    return ReadTsTimecode(ring.view(), static_cast<uint32_t>(fromPacket * kTsPacketSize), end, ts, store,
                          scratch);
}

TEST(ReadTsTimecodeTest, EachRegistrationReadsItsOwnSource) {
    struct Case {
        const char* name;
        const char* preset;
        streamgen::TsRegistration registration;
        bool nit;
    };
    const Case cases[] = {
        {"TSHV", "1080i60", streamgen::TsRegistration::Tshv, true},
        {"MTRM", "720p30", streamgen::TsRegistration::Mtrm, true},
        {"GOP header", "480i60", streamgen::TsRegistration::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        streamgen::TsStreamOptions o = ShortStream(c.preset, c.registration, c.nit);
        o.timecode = {10, 20, 30, 5};
        TsDetectionState ts;
        const TimecodeStore s = ReadGenerated(o, ts);
        EXPECT_EQ(Of(s), (Fields{10, 20, 30, 5, 0}));
    }
    // A registration that is none of the three reads nothing.
    TsDetectionState other;
    // This registration matches none of TSHV, MTRM or the no-registration case.
    other.registration = 0x41424344;
    TestRing ring(4);
    TimecodeStore store{1, 2, 3, 4, 0};
    std::array<uint8_t, kTsPacketSize> scratch{};
    // The ring is all zeros here, and the store must come back as it went in.
    ReadTsTimecode(ring.view(), 0, 2 * kTsPacketSize, other, store, scratch);
    EXPECT_EQ(Of(store), (Fields{1, 2, 3, 4, 0}));
}

TEST(ReadTsTimecodeTest, TshvPollWithoutDPackIsUnknownAndJumpsAreRead) {
    streamgen::TsStreamOptions o = ShortStream("1080i60", streamgen::TsRegistration::Tshv);
    o.gops = 2;
    o.timecode = {1, 0, 0, 0};
    o.jumps.push_back({1, streamgen::DvTimecode{5, 0, 0, 0}, std::nullopt});
    TsDetectionState ts;
    ReadGenerated(o, ts);
    // The state comes from the full stream, so the reader below looks for a TSHV 'D' pack.
    ASSERT_EQ(ts.registration, REGISTRATION_TSHV);

    // Only the PAT and PMT: no 'D' pack in the poll.
    const Bytes head =
        Join({PatPacket({{0, 0x10}, {1, 0x100}}), SectionPacket(0x100, 0x02, 1, {0xE8, 0x10, 0xF0, 0x00})});
    TestRing ring(4);
    const uint32_t end = ring.put(0, head);
    TimecodeStore store;
    std::array<uint8_t, kTsPacketSize> scratch{};
    // With a TSHV registration and no 'D' pack in range, the result is marked unknown.
    EXPECT_EQ(ReadTsTimecode(ring.view(), 0, end, ts, store, scratch).unknown, 1u);

    // In decode order, the 'D' packs of the first GOP show hour 1, those of the second the jump.
    std::string error;
    streamgen::TsStreamGenerator g(o, &error);
    std::vector<int> hours;
    // Each packet of the stream is tried on its own. Packets that are not 'D' packs on kA1 return
    // false and add nothing.
    for (const Bytes& p : Split(g.generate(&error))) {
        TimecodeStore s;
        if (ParseTshvTimecode(Packet(p), kA1, s)) hours.push_back(s.hours);
    }
    // Two GOPs of three pictures give six 'D' packs. Those of the second GOP carry the jump's hour
    // 5.
    EXPECT_EQ(hours, (std::vector<int>{1, 1, 1, 5, 5, 5}));
}

}  // namespace
}  // namespace capture::test
