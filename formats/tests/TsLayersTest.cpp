// The per-layer parsers: transport packet, PSI sections, PES header, video and audio headers, each
// on well-formed input and on lengths that break their structure.
#include <gtest/gtest.h>

#include "Mpeg2VideoHeaders.h"
#include "MpegAudioHeader.h"
#include "PackHeader.h"
#include "PesHeader.h"
#include "PsiSection.h"
#include "TsFixtures.h"

namespace fmt::test {
namespace {

Bytes RawPacket(uint8_t byte3, uint8_t byte4) {
    Bytes p(kTsPacketSize, 0xAA);
    p[0] = kTsSyncByte;
    p[1] = 0x41;  // payload_unit_start, PID 0x100
    p[2] = 0x00;
    p[3] = byte3;
    p[4] = byte4;
    return p;
}

TEST(TsPacketTest, PayloadIsBoundedByTheAdaptationField) {
    struct Case {
        uint8_t control;
        uint8_t adaptationLength;
        size_t payloadOffset;  // 188: no payload
    };
    const Case cases[] = {
        {0x10, 0x00, 4},  {0x00, 0x00, 4},                     // payload only (and the reserved value)
        {0x30, 0, 5},     {0x30, 182, 187},                    // adaptation field and payload
        {0x30, 183, 188}, {0x30, 184, 188}, {0x30, 255, 188},  // the field fills or overruns the packet
        {0x20, 183, 188}, {0x20, 7, 188},                      // adaptation only: never a payload
    };
    for (const Case& c : cases) {
        const Bytes raw = RawPacket(c.control, c.adaptationLength);
        const TsPacket p = Packet(raw);
        SCOPED_TRACE(testing::Message()
                     << "control " << int(c.control) << " length " << int(c.adaptationLength));
        EXPECT_TRUE(p.sync);
        EXPECT_EQ(p.pid, 0x100);
        EXPECT_EQ(p.continuityCounter, 0);
        EXPECT_EQ(p.payload.size(), kTsPacketSize - c.payloadOffset);
        EXPECT_EQ(p.payloadStart, c.payloadOffset);
        TsPacket head;
        EXPECT_EQ(ParseTsHeader(std::span(raw).first(kTsTimedHeaderSize), head), ParseStatus::Ok);
        EXPECT_EQ(head.payloadStart, c.payloadOffset);
        if (!p.payload.empty()) {
            EXPECT_EQ(p.payloadOffset(), c.payloadOffset);
        }
    }
    TsPacket p;
    ASSERT_EQ(ParseTsPacket(RawPacket(0x1B, 0), p), ParseStatus::Ok);
    EXPECT_EQ(p.adaptationControl, TS_AFC_PAYLOAD_ONLY);
    EXPECT_EQ(p.continuityCounter, 0x0B);
    Bytes bad = RawPacket(0x10, 0);
    bad[0] = 0x48;
    EXPECT_EQ(ParseTsPacket(bad, p), ParseStatus::Invalid);
    EXPECT_FALSE(p.sync);
    bad = RawPacket(0x10, 0);
    bad.pop_back();
    EXPECT_EQ(ParseTsPacket(bad, p), ParseStatus::NeedMore);
    EXPECT_FALSE(p.sync);
    EXPECT_FALSE(p.isOn(0x100));
    bad = RawPacket(0x10, 0);
    bad.push_back(0x47);
    EXPECT_EQ(ParseTsPacket(bad, p), ParseStatus::Invalid);
}

TEST(TsPacketTest, ProgramClockReferenceInsideTheAdaptationField) {
    // PCR base 0x1'2345'6789, extension 0x123: 0x1'2345'6789 x 300 + 0x123 ticks.
    Bytes raw = RawPacket(0x30, 7);
    const Bytes field = {0x10, 0x91, 0xA2, 0xB3, 0xC4, 0xFF, 0x23};
    std::copy(field.begin(), field.end(), raw.begin() + 5);
    TsPacket p;
    ASSERT_EQ(ParseTsPacket(raw, p), ParseStatus::Ok);
    EXPECT_EQ(p.pcr, 0x1'2345'6789ull * 300 + 0x123);
    EXPECT_EQ(p.payloadOffset(), 12u);
    // The flag without the six bytes inside adaptation_field_length, or no flag: no PCR.
    raw[4] = 6;
    EXPECT_EQ(ParseTsPacket(raw, p), ParseStatus::Ok);
    EXPECT_FALSE(p.pcr);
    raw[4] = 7;
    raw[5] = 0x00;
    ParseTsPacket(raw, p);
    EXPECT_FALSE(p.pcr);
}

TEST(PsiSectionTest, PatEntriesStayInsideTheSectionAndThePacket) {
    Bytes pat = PatPacket({{0, 0x10}, {1, 0x100}, {2, 0x200}});
    auto entries = [](const Bytes& packet) {
        std::vector<std::pair<uint16_t, uint16_t>> e;
        PsiSection s;
        if (ReadPsiSection(Packet(packet), s) == ParseStatus::Ok) {
            ForEachPatEntry(s, [&](uint16_t program, uint16_t pid) {
                e.emplace_back(program, pid);
                return false;
            });
        }
        return e;
    };
    EXPECT_EQ(entries(pat), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0x10}, {1, 0x100}, {2, 0x200}}));

    // section_length 1021: the entries run to the packet's end; the 0xFF filler reads as entries
    // only inside the packet, never beyond it.
    Bytes longSection = pat;
    longSection[6] = 0xB3;
    longSection[7] = 0xFD;
    EXPECT_EQ(entries(longSection).size(), (kTsPacketSize - 8 - 5) / 4);
    // section_length below the fixed part: no entries.
    Bytes shortSection = pat;
    shortSection[7] = 0x05;
    EXPECT_TRUE(entries(shortSection).empty());
    // Not a section start: a continuation or a non-zero pointer_field.
    Bytes continuation = pat;
    continuation[1] &= ~0x40;
    PsiSection s;
    EXPECT_EQ(ReadPsiSection(Packet(continuation), s), ParseStatus::Invalid);
    Bytes pointer = pat;
    pointer[4] = 0x01;
    EXPECT_EQ(ReadPsiSection(Packet(pointer), s), ParseStatus::Invalid);
}

// The long form's header fields, and the CRC_32 that tells a damaged section from a changed one.
TEST(PsiSectionTest, LongFormFieldsAndTheCrcOfAWholeSection) {
    Bytes pmt = PmtPacket(0x100, 0x810, {}, {{0x02, 0x810}, {0x03, 0x814}});
    pmt[10] = 0xC0 | (7 << 1) | 1;  // version_number 7, current
    const size_t sectionLength = size_t(pmt[6] & 0x0F) << 8 | pmt[7];
    const size_t crcAt = 5 + 3 + sectionLength - 4;
    const uint32_t crc = SectionCrc(std::span(pmt).subspan(5, 3 + sectionLength - 4));
    for (int i = 0; i < 4; ++i) pmt[crcAt + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    PsiSection s;
    ASSERT_EQ(ReadPsiSection(Packet(pmt), s), ParseStatus::Ok);
    EXPECT_EQ(s.tableIdExtension, 1);
    EXPECT_EQ(s.versionNumber, 7);
    EXPECT_TRUE(s.currentNext);
    EXPECT_EQ(s.sectionNumber, 0);
    EXPECT_EQ(s.lastSectionNumber, 0);
    EXPECT_TRUE(s.isWhole());
    EXPECT_TRUE(HasIntactCrc(s));
    // One byte overwritten anywhere in the section, its CRC included.
    for (const size_t at : {size_t{5}, size_t{13}, crcAt + 3}) {
        Bytes damaged = pmt;
        damaged[at] ^= 0x10;
        ASSERT_EQ(ReadPsiSection(Packet(damaged), s), ParseStatus::Ok);
        EXPECT_FALSE(HasIntactCrc(s)) << at;
    }
    // A section cut at the packet's end is not whole, so no CRC can vouch for it.
    Bytes cut = pmt;
    cut[7] = 0xF0;
    ASSERT_EQ(ReadPsiSection(Packet(cut), s), ParseStatus::Ok);
    EXPECT_FALSE(s.isWhole());
    EXPECT_FALSE(HasIntactCrc(s));
}

TEST(PsiSectionTest, PmtLengthsAreCheckedAgainstTheirEnclosingStructure) {
    // The section and the PMT view the packet's bytes, which every call here keeps alive.
    PmtSection pmt;
    auto parse = [&pmt](const Bytes& packet) {
        PsiSection section;
        EXPECT_EQ(ReadPsiSection(Packet(packet), section), ParseStatus::Ok);
        return ParsePmtSection(section, pmt);
    };
    auto pmtOf = [&](const Bytes& packet) {
        EXPECT_EQ(parse(packet), ParseStatus::Ok);
        return pmt;
    };
    const Bytes good = PmtPacket(0x100, 0x810, Registration("TSHV"), {{0x02, 0x810}, {0x03, 0x814}});
    ASSERT_EQ(parse(good), ParseStatus::Ok);
    EXPECT_EQ(pmt.pcrPid, 0x810);
    EXPECT_EQ(PmtRegistration(pmt), 0x54534856u);
    int streams = 0;
    ForEachPmtStream(pmt, [&](const PmtStream&) { ++streams; });
    EXPECT_EQ(streams, 2);

    // program_info_length beyond the section: no PMT.
    Bytes bigInfo = good;
    bigInfo[15] = 0xF0;
    bigInfo[16] = 0xFF;
    EXPECT_EQ(parse(bigInfo), ParseStatus::Invalid);

    // An ES_info_length beyond the loop ends the walk before that entry.
    Bytes bigEsInfo = PmtPacket(0x100, 0x810, {}, {{0x02, 0x810}, {0x03, 0x814}});
    bigEsInfo[17 + 3] = 0xF0;  // first entry's ES_info_length: 0x0FF
    bigEsInfo[17 + 4] = 0xFF;
    streams = 0;
    ForEachPmtStream(pmtOf(bigEsInfo), [&](const PmtStream&) { ++streams; });
    EXPECT_EQ(streams, 0);

    // Registration: none without descriptors; 0 when the first descriptor is too short to hold it.
    const Bytes noDescriptor = PmtPacket(0x100, 0x810, {}, {});
    EXPECT_EQ(PmtRegistration(pmtOf(noDescriptor)), 1u);
    const Bytes shortBody = PmtPacket(0x100, 0x810, {0x05, 0x02, 'T', 'S', 'H', 'V'}, {});
    EXPECT_EQ(PmtRegistration(pmtOf(shortBody)), 0u);
    const Bytes cutDescriptor = PmtPacket(0x100, 0x810, {0x05, 0x04, 'T', 'S'}, {});
    EXPECT_EQ(PmtRegistration(pmtOf(cutDescriptor)), 0u);
    // Any tag: the first four bytes of the first descriptor's body.
    const Bytes otherTag = PmtPacket(0x100, 0x810, {0x0E, 0x04, 'M', 'T', 'R', 'M'}, {});
    EXPECT_EQ(PmtRegistration(pmtOf(otherTag)), 0x4D54524Du);
}

TEST(PesHeaderTest, TimestampsAndBounds) {
    // PES_packet_length 17; '10', data_alignment; PTS_DTS_flags; PES_header_data_length; PTS and DTS
    // with their marker bits; four payload bytes.
    const Bytes withDts = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x11, 0x84, 0xC0, 0x0A, 0x3D, 0xAF, 0x37,
                           0xDE, 0x03, 0x19, 0x8D, 0x15, 0xCF, 0x13, 0xFF, 0xFD, 0x84, 0x00};
    PesHeader h;
    ASSERT_EQ(ParsePesHeader(withDts, h), ParseStatus::Ok);
    EXPECT_EQ(h.streamId, 0xE0);
    EXPECT_EQ(h.pts, 0x1ABCDEF01ull);
    EXPECT_EQ(h.dts, 0x123456789ull);
    EXPECT_EQ(h.payloadOffset, 19u);

    const Bytes ptsOnly = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x0C, 0x84, 0x80, 0x05,
                           0x21, 0x00, 0x05, 0xBF, 0x21, 0xFF, 0xFD, 0x84, 0x00};
    ASSERT_EQ(ParsePesHeader(ptsOnly, h), ParseStatus::Ok);
    EXPECT_EQ(h.pts, 90000u);
    EXPECT_FALSE(h.dts);
    EXPECT_EQ(h.payloadOffset, 14u);

    // PTS_DTS_flags '11' but PES_header_data_length 5: the DTS would lie outside the header.
    Bytes shortHeader = withDts;
    shortHeader[8] = 5;
    ASSERT_EQ(ParsePesHeader(shortHeader, h), ParseStatus::Ok);
    EXPECT_TRUE(h.pts);
    EXPECT_FALSE(h.dts);
    // Header data running past the bytes, or no start code: nothing.
    EXPECT_EQ(ParsePesHeader(std::span(withDts).first(15), h), ParseStatus::NeedMore);
    EXPECT_EQ(ParsePesHeader(std::span(withDts).first(2), h), ParseStatus::NeedMore);
    Bytes noStart = withDts;
    noStart[2] = 0x02;
    EXPECT_EQ(ParsePesHeader(noStart, h), ParseStatus::Invalid);
}

TEST(Mpeg2VideoHeadersTest, ProfileLevelTable) {
    struct Case {
        uint8_t profile;
        uint8_t level;
        int32_t code;
    };
    const Case cases[] = {
        {1, 4, 9}, {1, 6, 10}, {1, 8, 11}, {1, 10, 0}, {2, 4, 0}, {2, 6, 8}, {2, 8, 0}, {2, 10, 0},
        {3, 4, 0}, {3, 6, 0},  {3, 8, 6},  {3, 10, 7}, {4, 4, 2}, {4, 6, 3}, {4, 8, 4}, {4, 10, 5},
        {5, 4, 0}, {5, 6, 0},  {5, 8, 1},  {5, 10, 0}, {0, 8, 0}, {6, 8, 0}, {4, 5, 0}, {4, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileLevelCode(c.profile, c.level), c.code) << int(c.profile) << "/" << int(c.level);
}

TEST(Mpeg2VideoHeadersTest, HeadersCutByTheEndOfTheBytesAreNotRead) {
    const Bytes es = VideoEs({});
    SequenceHeader h;
    ASSERT_EQ(ParseSequenceHeader(es, h), ParseStatus::Ok);
    EXPECT_EQ(h.horizontalSize, 1440);
    EXPECT_EQ(h.verticalSize, 1080);
    EXPECT_EQ(h.aspectRatio, 3);
    EXPECT_EQ(h.frameRateCode, 4);
    EXPECT_EQ(h.bitRateValue, 62500u);
    EXPECT_EQ(ParseSequenceHeader(std::span(es).first(10), h), ParseStatus::NeedMore);
    // The picture format needs the header only up to frame_rate_code.
    SequenceHeader format;
    ASSERT_EQ(ParseSequencePictureFormat(std::span(es).first(8), format), ParseStatus::Ok);
    EXPECT_EQ(format.horizontalSize, 1440);
    EXPECT_EQ(format.verticalSize, 1080);
    EXPECT_EQ(format.frameRateCode, 4);
    EXPECT_EQ(ParseSequencePictureFormat(std::span(es).first(7), format), ParseStatus::NeedMore);

    // The frame-rate code needs the sequence header only up to its byte, after any leading bytes.
    const Bytes led = VideoEs({.frameRate = 3, .leadingZeros = 5});
    EXPECT_EQ(FindSequenceFrameRateCode(led), 3);
    EXPECT_EQ(FindSequenceFrameRateCode(std::span(led).first(5 + 8)), 3);
    EXPECT_FALSE(FindSequenceFrameRateCode(std::span(led).first(5 + 7)));

    const Bytes gop = {0x00, 0x00, 0x01, 0xB8, 0x04, 0x28, 0x80, 0x80};
    GopTimeCode tc;
    ASSERT_EQ(ParseGopTimeCode(gop, tc), ParseStatus::Ok);
    EXPECT_FALSE(tc.allOnes);
    EXPECT_EQ(tc.hours, 1);
    EXPECT_EQ(tc.minutes, 2);
    EXPECT_EQ(tc.seconds, 4);
    EXPECT_EQ(tc.pictures, 1);
    EXPECT_EQ(ParseGopTimeCode(std::span(gop).first(7), tc), ParseStatus::NeedMore);
    PictureCodingExtension e;
    EXPECT_EQ(ParsePictureCodingExtension(Bytes{0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0x02}, e),
              ParseStatus::NeedMore);
}

TEST(MpegAudioHeaderTest, Layer2BitRates) {
    const uint32_t expected[16] = {384, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 384};
    for (uint8_t index = 0; index < 16; ++index) {
        const Bytes header = {0xFF, 0xFD, uint8_t(index << 4 | 0x04)};
        MpegAudioHeader h;
        ASSERT_EQ(ReadMpegAudioHeader(header, h), ParseStatus::Ok);
        EXPECT_EQ(MpegAudioBitRate(h.bitrateIndex), expected[index] * 1000) << int(index);
    }
    MpegAudioHeader h;
    EXPECT_EQ(ReadMpegAudioHeader(Bytes{0xFF, 0xE0, 0x84}, h), ParseStatus::Invalid);  // syncword incomplete
    EXPECT_EQ(ReadMpegAudioHeader(Bytes{0xFF, 0xFD}, h), ParseStatus::NeedMore);       // third byte missing
}

// Both pack layouts: length with stuffing, the reference with its extension, the marker bits told
// apart from the layout's prefix, and headers cut short.
TEST(PackHeaderTest, BothLayoutsTheirLengthAndReference) {
    // MPEG-2: SCR base 0x1'2345'6789 (33 bits), extension 0x123, 3 stuffing bytes.
    const uint64_t base = 0x123456789ull;
    const uint16_t extension = 0x123;
    Bytes mpeg2 = {0x00,
                   0x00,
                   0x01,
                   0xBA,
                   uint8_t(0x44 | (base >> 30 & 7) << 3 | (base >> 28 & 3)),
                   uint8_t(base >> 20),
                   uint8_t((base >> 15 & 0x1F) << 3 | 0x04 | (base >> 13 & 3)),
                   uint8_t(base >> 5),
                   uint8_t((base & 0x1F) << 3 | 0x04 | (extension >> 7 & 3)),
                   uint8_t((extension & 0x7F) << 1 | 1),
                   0x01,
                   0x89,
                   0xC3,
                   0xFB};
    PackHeader pack;
    ASSERT_EQ(ReadPackHeader(mpeg2, pack), ParseStatus::Ok);
    EXPECT_EQ(pack.layout, PackLayout::Mpeg2);
    EXPECT_EQ(pack.scrBase, base);
    EXPECT_EQ(pack.scrExtension, extension);
    EXPECT_EQ(pack.scr27MHz(), base * 300 + extension);
    EXPECT_EQ(pack.length, 14u + 3u);
    EXPECT_TRUE(pack.markersSet);
    uint64_t scr = 0;
    ASSERT_EQ(ReadPackScr(mpeg2, scr), ParseStatus::Ok);
    EXPECT_EQ(scr, base);
    // A marker bit cleared: the layout still reads, the reference is not vouched for.
    Bytes unmarked = mpeg2;
    unmarked[4] &= ~0x04;
    ASSERT_EQ(ReadPackHeader(unmarked, pack), ParseStatus::Ok);
    EXPECT_FALSE(pack.markersSet);
    EXPECT_EQ(ReadPackScr(unmarked, scr), ParseStatus::Invalid);
    EXPECT_EQ(ReadPackHeader(Bytes(mpeg2.begin(), mpeg2.begin() + 12), pack), ParseStatus::NeedMore);

    // MPEG-1: SCR 0x1'0000'0001, 12 bytes.
    const Bytes mpeg1 = {0x00, 0x00, 0x01, 0xBA, 0x21 | 0x08, 0x00, 0x01, 0x00, 0x03, 0x80, 0x00, 0x01};
    ASSERT_EQ(ReadPackHeader(mpeg1, pack), ParseStatus::Ok);
    EXPECT_EQ(pack.layout, PackLayout::Mpeg1);
    EXPECT_EQ(pack.scrBase, 0x100000001ull);
    EXPECT_EQ(pack.scrExtension, 0);
    EXPECT_EQ(pack.length, 12u);
    // Neither prefix, or no pack start code.
    Bytes neither = mpeg1;
    neither[4] = 0x80;
    EXPECT_EQ(ReadPackHeader(neither, pack), ParseStatus::Invalid);
    Bytes other = mpeg1;
    other[3] = 0xBB;
    EXPECT_EQ(ReadPackHeader(other, pack), ParseStatus::Invalid);
}

}  // namespace
}  // namespace fmt::test
