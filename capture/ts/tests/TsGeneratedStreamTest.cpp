// Recognition of whole synthetic streams from streamgen: the notifications of a full TSHV
// detection in order, one stream per HDV convention, the PAT without a network PID, and a
// detection that waits for the TSHV 'D' pack.
#include <gtest/gtest.h>

#include "CaptureNotify.h"
#include "TsFormatDecision.h"
#include "TsStreamGenerator.h"
#include "TsTestSupport.h"

namespace capture::test {
namespace {

using streamgen::TsPids;
using streamgen::TsRegistration;

// Builds the stream for these options. A generator that rejects the options, or writes nothing,
// fails the test with the generator's error text. The empty stream is still returned, so the
// checks after it fail instead of the test stopping.
Bytes Generate(const streamgen::TsStreamOptions& o) {
    std::string error;
    streamgen::TsStreamGenerator g(o, &error);
    EXPECT_TRUE(g.valid()) << error;
    Bytes stream = g.generate(&error);
    EXPECT_FALSE(stream.empty()) << error;
    return stream;
}

// The whole stream goes through a single poll, and the recorded notifications must match in both
// value and order.
TEST(GeneratedStreamTest, FullTshvDetectionPostsInOrder) {
    streamgen::TsStreamOptions o = ShortStream("1080p30", TsRegistration::Tshv);
    o.pulldown = 4;
    Detector d;
    EXPECT_TRUE(d.poll(Generate(o)));
    EXPECT_EQ(d.format.formatCode, FMT_HDV_1080_30F);
    // The expected list runs from the program tables (NIT, PMT, PCR, program, registration, then
    // the elementary PIDs), through the audio bitrate, to the video sequence fields. The format
    // comes last, after the pulldown.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {CAPN_NIT_PID, TsPids::kNit},
        {CAPN_PMT_PID, TsPids::kPmt},
        {CAPN_PCR_PID, TsPids::kVideo},
        {CAPN_PROGRAM_NUMBER, 1},
        {CAPN_REGISTRATION_ID, 0x54534856},
        {CAPN_VIDEO_PID, TsPids::kVideo},
        {CAPN_AUDIO_PID, TsPids::kAudio},
        {CAPN_AUX_PID_A0, TsPids::kAuxA0},
        {CAPN_AUX_PID_A1, TsPids::kAuxA1},
        {CAPN_AUDIO_BITRATE, 384000},
        {CAPN_WIDTH, 1440},
        {CAPN_HEIGHT, 1080},
        {CAPN_ASPECT, 3},
        {CAPN_FRAME_RATE, 4},
        {CAPN_VIDEO_BITRATE, 25000000},
        // In stream order: the sequence extension comes before the picture coding extension.
        {CAPN_PROFILE_LEVEL, 3},
        {CAPN_SCAN_TYPE, SCAN_PROGRESSIVE},
        // The video walk offers every packet: the GOP's two later pictures post their scan type.
        {CAPN_SCAN_TYPE, SCAN_PROGRESSIVE},
        {CAPN_SCAN_TYPE, SCAN_PROGRESSIVE},
        {CAPN_PULLDOWN, 4},
        {CAPN_SCAN_TYPE, SCAN_PROGRESSIVE},
        {CAPN_FORMAT, FMT_HDV_1080_30F},
    };
    // Comparing the whole vector catches extra posts, missing posts and posts out of order alike.
    EXPECT_EQ(d.posts.all(), expected);
}

// Each row is one HDV or plain stream and the format code and width its detection must report. The
// row without a network PID shows that a TSHV stream without its NIT entry falls back to plain
// MPEG-2 TS, while still reporting the 1440 width.
TEST(GeneratedStreamTest, OneStreamPerConvention) {
    struct Case {
        const char* name;
        const char* preset;
        TsRegistration registration;
        bool nit;
        std::optional<uint8_t> hPack;
        bool repeat;
        int32_t expected;
        uint32_t width;
    };
    const Case cases[] = {
        {"TSHV 60i", "1080i60", TsRegistration::Tshv, true, std::nullopt, false, FMT_HDV_1080_60I, 1440},
        {"TSHV 24PA by its H pack", "1080i60", TsRegistration::Tshv, true, 0x06, false, FMT_HDV_1080_24PA,
         1440},
        {"TSHV 25P by its H pack", "1080i50", TsRegistration::Tshv, true, 0x05, false, FMT_HDV_1080_25P,
         1440},
        {"TSHV without a network PID", "1080i60", TsRegistration::Tshv, false, std::nullopt, false,
         FMT_MPEG2TS, 1440},
        {"MTRM 60p", "720p60", TsRegistration::Mtrm, true, std::nullopt, false, FMT_HDV_720_60P, 1280},
        {"MTRM 24p by repeat_first_field", "720p60", TsRegistration::Mtrm, true, std::nullopt, true,
         FMT_HDV_720_24P, 1280},
        {"MTRM 25p", "720p25", TsRegistration::Mtrm, true, std::nullopt, false, FMT_HDV_720_25P, 1280},
        {"plain MPEG-2 TS", "480i60", TsRegistration::None, false, std::nullopt, false, FMT_MPEG2TS, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        streamgen::TsStreamOptions o = ShortStream(c.preset, c.registration, c.nit);
        o.hPackCode = c.hPack;
        o.repeatFirstField = c.repeat;
        Detector d;
        // Starting at 5 * 188 = 940 puts the stream five packets into the ring. The ring is sized
        // from at plus the stream, so it does not wrap, but the read position is not zero.
        EXPECT_TRUE(d.poll(Generate(o), 5 * kTsPacketSize));
        EXPECT_EQ(d.format.formatCode, c.expected);
        EXPECT_EQ(d.format.width, static_cast<int32_t>(c.width));
    }
}

TEST(GeneratedStreamTest, ProgressiveTshvWaitsForTheDPack) {
    streamgen::TsStreamOptions o = ShortStream("1080p30", TsRegistration::Tshv);
    o.pulldown = 4;
    const Bytes stream = Generate(o);
    // Cut before the first auxiliary packet.
    size_t cut = 0;
    // Counts the whole packets before the first one on the kAuxA1 PID. Those packets become the
    // first poll.
    for (const Bytes& p : Split(stream)) {
        if (Packet(p).pid == TsPids::kAuxA1) break;
        cut += kTsPacketSize;
    }
    // Without an auxiliary packet, cut would equal the stream's size and the second poll would get
    // no bytes.
    ASSERT_LT(cut, stream.size());
    Detector d;
    // The video sequence is already found, yet no format is posted: -999 is the last() value for a
    // code never posted.
    EXPECT_FALSE(d.poll(Bytes(stream.begin(), stream.begin() + cut)));
    EXPECT_TRUE(d.ts.videoSequenceFound);
    EXPECT_EQ(d.posts.last(CAPN_FORMAT), -999);
    // The same Detector keeps ts and format between polls. This poll builds a new ring from
    // position 0 and is decided once the 'D' pack arrives.
    EXPECT_TRUE(d.poll(Bytes(stream.begin() + cut, stream.end())));
    EXPECT_EQ(d.posts.last(CAPN_FORMAT), FMT_HDV_1080_30F);
}

TEST(GeneratedStreamTest, PacketsAcrossTheRingEndAreReadThroughTheScratch) {
    const Bytes stream = Generate(ShortStream("720p50", TsRegistration::Mtrm));
    // A ring just larger than the stream, the bytes starting mid-packet before its end.
    TestRing ring(static_cast<uint32_t>(stream.size() / kTsPacketSize + 1));
    // 1000 bytes before the end is 5 * 188 + 60. So five packets fit before the wrap, and the
    // sixth has 60 bytes before the ring's end and 128 after it. end works out to stream.size() -
    // 1000.
    const uint32_t at = static_cast<uint32_t>(ring.bytes.size() - 1000);
    const uint32_t end = ring.put(at, stream);
    Detector d;
    // DetectTsFormat is called directly because poll always lays its bytes into a fresh ring. The
    // packet split by the wrap is assembled in d.scratch.
    EXPECT_TRUE(DetectTsFormat(ring.view(), at, end, d.ts, d.format, d.posts.found, d.scratch));
    EXPECT_EQ(d.format.formatCode, FMT_HDV_720_50P);
}

}  // namespace
}  // namespace capture::test
