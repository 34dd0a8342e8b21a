// Stream recognition: the PAT and PMT steps, the gathering of the first video PES, the audio
// header, the TSHV auxiliary packs and the format decision, on hand-made packets.
#include <gtest/gtest.h>

#include "CaptureNotify.h"
#include "TsFormatDecision.h"
#include "TsHdvAux.h"
#include "TsTestSupport.h"

namespace capture::test {
namespace {

// PIDs given to the hand-made packets, all within the 13-bit PID field.
constexpr uint16_t kPmt = 0x100;
constexpr uint16_t kAudio = 0x814;
constexpr uint16_t kA0 = 0x811;

// The PAT kind depends only on whether program 0 appears, not on where it stands in the loop; the
// PMT PID is that of program 1 in each case, and the notes follow the loop order.
TEST(ParseTsPatTest, PatKinds) {
    struct Case {
        const char* name;
        Bytes pat;
        int32_t kind;
        std::vector<std::pair<int32_t, int32_t>> posts;
    };
    // The third case lists a second program, but only the first PMT PID is stored and noted, so
    // 0x200 never appears.
    const Case cases[] = {
        {"network first",
         PatPacket({{0, 0x10}, {1, kPmt}}),
         PAT_WITH_NIT,
         {{CAPN_NIT_PID, 0x10}, {CAPN_PMT_PID, kPmt}}},
        {"network after the program",
         PatPacket({{1, kPmt}, {0, 0x10}}),
         PAT_WITH_NIT,
         {{CAPN_PMT_PID, kPmt}, {CAPN_NIT_PID, 0x10}}},
        {"programs only", PatPacket({{1, kPmt}, {2, 0x200}}), PAT_PMT_ONLY, {{CAPN_PMT_PID, kPmt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsDetectionState ts;
        Notifications n;
        EXPECT_TRUE(ParseTsPat(Packet(c.pat), ts, n.found));
        EXPECT_EQ(ts.patKind, c.kind);
        EXPECT_EQ(ts.pmtPid, kPmt);
        // A patMarker of 0 records the finished PAT step; a new state holds -1, as the next test
        // checks.
        EXPECT_EQ(ts.patMarker, 0);
        EXPECT_EQ(n.all(), c.posts);
        // Parsed once per detection.
        EXPECT_FALSE(ParseTsPat(Packet(c.pat), ts, n.found));
    }
}

// Each unusable PAT goes to a new state first and a good PAT follows, showing that a failure
// leaves no partial PMT PID behind.
TEST(ParseTsPatTest, UnusablePatsLeaveTheDetectionOpen) {
    const Bytes good = PatPacket({{0, 0x10}, {1, kPmt}});
    Bytes continuation = good;
    // Clearing 0x40 in byte 1 drops payload_unit_start_indicator, which makes the packet a
    // continuation.
    continuation[1] &= ~0x40;
    Bytes pointer = good;
    // Byte 4 is pointer_field here, since the PAT packet carries no adaptation field; a value of 3
    // moves the section start away from the payload's first byte.
    pointer[4] = 3;
    Bytes otherTable = good;
    // Byte 5 is table_id; 0x02 names a PMT section, not the PAT's 0x00.
    otherTable[5] = 0x02;
    // A PAT holding only the network entry gives no PMT PID, so the step stays open.
    const Bytes networkOnly = PatPacket({{0, 0x10}});
    for (const Bytes* bad :
         std::initializer_list<const Bytes*>{&continuation, &pointer, &otherTable, &networkOnly}) {
        TsDetectionState ts;
        Notifications n;
        EXPECT_FALSE(ParseTsPat(Packet(*bad), ts, n.found));
        // -1 is the state's value for both fields before a usable PAT.
        EXPECT_EQ(ts.patMarker, -1);
        EXPECT_EQ(ts.pmtPid, -1);
        // A later good PAT still completes the step.
        EXPECT_TRUE(ParseTsPat(Packet(good), ts, n.found));
        EXPECT_EQ(ts.patKind, PAT_WITH_NIT);
        EXPECT_EQ(ts.pmtPid, kPmt);
    }
    // The network PID of a PAT without a program is announced once.
    TsDetectionState ts;
    Notifications n;
    // The return values are not checked; only the notes of both calls together are.
    ParseTsPat(Packet(networkOnly), ts, n.found);
    ParseTsPat(Packet(good), ts, n.found);
    EXPECT_EQ(n.codes(), (std::vector<int32_t>{CAPN_NIT_PID, CAPN_PMT_PID}));
}

// The state after a PAT step: a patMarker of 0 is what opens ParseTsPmt, as the fresh-state check
// below shows, while patFound is left as constructed.
TsDetectionState AfterPat(int32_t kind) {
    TsDetectionState ts;
    ts.patMarker = 0;
    ts.pmtPid = kPmt;
    ts.patKind = kind;
    return ts;
}

// The cases show the completeness rules: no registration needs video and audio; TSHV under a PAT
// with a network PID also needs A0 and A1, but under a programs-only PAT video and audio suffice;
// MTRM needs A2; an unknown registration is never complete yet is still stored.
TEST(ParseTsPmtTest, CompletenessByRegistration) {
    struct Case {
        const char* name;
        int32_t patKind;
        Bytes info;
        std::vector<PmtStreamEntry> streams;
        uint32_t registration;
        bool complete;
    };
    // Stream types 0x02 (ISO/IEC 13818-2 video) and 0x03 (ISO/IEC 11172-3 audio) are needed under
    // every registration.
    const std::vector<PmtStreamEntry> av = {{0x02, kVideo}, {0x03, kAudio}};
    const std::vector<PmtStreamEntry> tshv = {{0x02, kVideo}, {0x03, kAudio}, {0xA0, kA0}, {0xA1, kA1}};
    const std::vector<PmtStreamEntry> mtrm = {{0x02, kVideo}, {0x03, kAudio}, {0xA2, kA2}};
    // The registration is stored as the four descriptor bytes read big-endian, so "ABCD" becomes
    // 0x41424344 and "TSHV" 0x54534856.
    const Case cases[] = {
        {"no descriptor", PAT_PMT_ONLY, {}, av, REGISTRATION_NONE, true},
        {"no descriptor, video only", PAT_PMT_ONLY, {}, {{0x02, kVideo}}, REGISTRATION_NONE, false},
        {"TSHV with network", PAT_WITH_NIT, Registration("TSHV"), tshv, REGISTRATION_TSHV, true},
        {"TSHV with network, no A0",
         PAT_WITH_NIT,
         Registration("TSHV"),
         {{0x02, kVideo}, {0x03, kAudio}, {0xA1, kA1}},
         REGISTRATION_TSHV,
         false},
        {"TSHV, programs only", PAT_PMT_ONLY, Registration("TSHV"), av, REGISTRATION_TSHV, true},
        {"MTRM", PAT_WITH_NIT, Registration("MTRM"), mtrm, REGISTRATION_MTRM, true},
        {"MTRM without A2", PAT_WITH_NIT, Registration("MTRM"), av, REGISTRATION_MTRM, false},
        {"other registration", PAT_WITH_NIT, Registration("ABCD"), tshv, 0x41424344, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsDetectionState ts = AfterPat(c.patKind);
        Notifications n;
        Bytes pmt;
        switch (c.streams.size()) {  // initializer lists cannot be built at run time
            case 1:
                pmt = PmtPacket(kPmt, kVideo, c.info, {c.streams[0]});
                break;
            case 2:
                pmt = PmtPacket(kPmt, kVideo, c.info, {c.streams[0], c.streams[1]});
                break;
            case 3:
                pmt = PmtPacket(kPmt, kVideo, c.info, {c.streams[0], c.streams[1], c.streams[2]});
                break;
            default:
                // No case has zero streams or more than four, so the default branch only meets
                // four.
                pmt =
                    PmtPacket(kPmt, kVideo, c.info, {c.streams[0], c.streams[1], c.streams[2], c.streams[3]});
        }
        EXPECT_EQ(ParseTsPmt(Packet(pmt), ts, n.found), c.complete);
        EXPECT_EQ(ts.registration, c.registration);
        // The registration is noted even when the PMT is incomplete.
        EXPECT_EQ(n.last(CAPN_REGISTRATION_ID), static_cast<int32_t>(c.registration));
        // The video PID is stored in every case, whether the PMT is complete or not.
        EXPECT_EQ(ts.videoPid, kVideo);
    }
}

// Stream type 0x81 is not among those the analysis follows, so PID 0x900 is neither stored nor
// noted; the other PIDs are noted in loop order after the PCR PID, the program number (7) and the
// registration.
TEST(ParseTsPmtTest, PostsInOrderAndIgnoresWhatIsNoPmtSection) {
    TsDetectionState ts = AfterPat(PAT_WITH_NIT);
    Notifications n;
    const Bytes pmt =
        PmtPacket(kPmt, kVideo, Registration("TSHV"),
                  {{0x02, kVideo}, {0x03, kAudio}, {0x81, 0x900}, {0xA0, kA0}, {0xA1, kA1}, {0xA2, kA2}}, 7);
    EXPECT_TRUE(ParseTsPmt(Packet(pmt), ts, n.found));
    EXPECT_EQ(n.all(), (std::vector<std::pair<int32_t, int32_t>>{{CAPN_PCR_PID, kVideo},
                                                                 {CAPN_PROGRAM_NUMBER, 7},
                                                                 {CAPN_REGISTRATION_ID, 0x54534856},
                                                                 {CAPN_VIDEO_PID, kVideo},
                                                                 {CAPN_AUDIO_PID, kAudio},
                                                                 {CAPN_AUX_PID_A0, kA0},
                                                                 {CAPN_AUX_PID_A1, kA1},
                                                                 {CAPN_AUX_PID_A2, kA2}}));

    // A continuation packet on the PMT PID, or another table there, leaves PIDs and registration.
    Bytes continuation(kTsPacketSize, 0x5A);
    // Built by hand: byte 1 is kPmt >> 8 = 0x01, so payload_unit_start_indicator (0x40) is clear,
    // and a byte 3 of 0x10 means payload only.
    continuation[0] = kTsSyncByte;
    continuation[1] = kPmt >> 8;
    continuation[2] = kPmt & 0xFF;
    continuation[3] = 0x10;
    Bytes otherTable = pmt;
    // A table_id of 0x00 puts a PAT section on the PMT PID.
    otherTable[5] = 0x00;
    for (const Bytes* bad : {&continuation, &otherTable}) {
        // Cleared so that each bad packet is judged by its own notes alone.
        n.clear();
        EXPECT_FALSE(ParseTsPmt(Packet(*bad), ts, n.found));
        EXPECT_TRUE(n.all().empty());
        // The values taken from the good PMT above survive both bad packets.
        EXPECT_EQ(ts.registration, REGISTRATION_TSHV);
        EXPECT_EQ(ts.videoPid, kVideo);
        EXPECT_EQ(ts.auxA1Pid, kA1);
    }
    // Nothing before a PAT.
    TsDetectionState fresh;
    // The PMT PID is known but patMarker keeps its initial -1, which is what blocks the step.
    fresh.pmtPid = kPmt;
    EXPECT_FALSE(ParseTsPmt(Packet(pmt), fresh, n.found));
}

// Sets the PIDs as a PMT would leave them, so the per-packet steps below can run without PAT or
// PMT packets.
TsDetectionState WithStreams(uint32_t registration) {
    TsDetectionState ts = AfterPat(PAT_WITH_NIT);
    ts.registration = registration;
    ts.videoPid = kVideo;
    ts.audioPid = kAudio;
    ts.auxA1Pid = kA1;
    return ts;
}

// Offers every packet as the video walk does; true once the headers were read.
bool VideoWalk(const Bytes& stream, TsDetectionState& ts, StreamFormatState& format, Notifications& n) {
    // Headers are parsed only once CollectVideoPes reports the slice gathered, and the first
    // success ends the walk.
    for (const Bytes& p : Split(stream)) {
        if (CollectVideoPes(Packet(p), ts) && ParseVideoHeaders(ts, format, n.found)) return true;
    }
    return false;
}

// The 19 PES header bytes are the 9 fixed ones plus 5 for each of the two time stamps passed to
// BuildPes here.
TEST(VideoPesTest, SequenceHeaderSplitOverTwoPackets) {
    // The first packet carries 4 + 19 header bytes and 165 bytes of the elementary stream; the
    // sequence header starts 6 bytes before its end.
    VideoHeaders v;
    v.leadingZeros = 159;
    v.width = 1280;
    v.height = 720;
    v.frameRate = 7;
    v.profile = 4;
    v.level = 6;
    v.progressive = true;
    const Bytes es = VideoEs(v);
    const Bytes stream = PesPackets(kVideo, streamgen::BuildPes(0xE0, 9000, 6000, es));
    // Two packets show that the header really crosses a packet boundary, so the gathering must
    // join them.
    ASSERT_EQ(stream.size(), 2 * kTsPacketSize);
    TsDetectionState ts = WithStreams(REGISTRATION_MTRM);
    StreamFormatState format;
    Notifications n;
    EXPECT_TRUE(VideoWalk(stream, ts, format, n));
    EXPECT_EQ(format.width, 1280);
    EXPECT_EQ(format.height, 720);
    EXPECT_EQ(format.aspect, 3);
    EXPECT_EQ(format.frameRate, 7);
    EXPECT_EQ(ts.videoBitRate, 25000000u);
    EXPECT_EQ(ts.profileLevel, 3);
    EXPECT_EQ(ts.scanType, SCAN_PROGRESSIVE);
    // The notes follow the stream: the sequence header values first, then the sequence extension,
    // then the picture coding extension; CAPN_PULLDOWN is absent from the list.
    EXPECT_EQ(n.codes(), (std::vector<int32_t>{CAPN_WIDTH, CAPN_HEIGHT, CAPN_ASPECT, CAPN_FRAME_RATE,
                                               CAPN_VIDEO_BITRATE, CAPN_PROFILE_LEVEL, CAPN_SCAN_TYPE}));
}

// 184 is the payload of a packet without an adaptation field (188 - 4), so a gap of 4 * 184 puts
// the slice beyond the four packets that CollectVideoPes gathers.
TEST(VideoPesTest, SliceTooLateOrNoSequenceHeader) {
    VideoHeaders late;
    late.sliceGap = 4 * 184;  // the slice lies in the fifth packet
    TsDetectionState ts = WithStreams(REGISTRATION_TSHV);
    StreamFormatState format;
    Notifications n;
    EXPECT_FALSE(
        VideoWalk(PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(late))), ts, format, n));
    EXPECT_EQ(ts.gatheredPackets, 0u);  // given up at the fifth packet

    // The slice in the fourth packet is still found.
    VideoHeaders inTime;
    // A gap of 3 * 184 - 48 keeps the slice inside the fourth packet's payload; the same state is
    // reused, so the dropped PES does not block a new one.
    inTime.sliceGap = 3 * 184 - 48;
    EXPECT_TRUE(
        VideoWalk(PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(inTime))), ts, format, n));

    // A picture without a sequence header: read, but no success.
    TsDetectionState ts2 = WithStreams(REGISTRATION_TSHV);
    VideoHeaders noSequence;
    // The PES is gathered up to its slice, but ParseVideoHeaders returns false when no sequence
    // header comes first.
    noSequence.sequenceHeader = false;
    EXPECT_FALSE(
        VideoWalk(PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(noSequence))), ts2, format, n));
}

// Under MTRM with repeat_first_field set, frame_rate_code 7 (59.94) gives pulldown kind 1, 8 gives
// 2 and 6 gives 3; code 4, a clear flag or the TSHV registration leave it at -1.
TEST(VideoPesTest, MtrmRepeatFirstFieldGivesThePulldownKind) {
    struct Case {
        uint32_t registration;
        uint8_t frameRate;
        bool repeat;
        int32_t pulldown;
    };
    const Case cases[] = {
        {REGISTRATION_MTRM, 7, true, 1},  {REGISTRATION_MTRM, 8, true, 2},   {REGISTRATION_MTRM, 6, true, 3},
        {REGISTRATION_MTRM, 4, true, -1}, {REGISTRATION_MTRM, 7, false, -1}, {REGISTRATION_TSHV, 7, true, -1},
    };
    for (const Case& c : cases) {
        VideoHeaders v;
        v.frameRate = c.frameRate;
        v.repeatFirstField = c.repeat;
        TsDetectionState ts = WithStreams(c.registration);
        StreamFormatState format;
        Notifications n;
        EXPECT_TRUE(
            VideoWalk(PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(v))), ts, format, n));
        EXPECT_EQ(format.pulldown, c.pulldown) << int(c.frameRate);
        // -999 is what last() gives for a code that was never noted, so a pulldown that is not set
        // must not be noted at all.
        EXPECT_EQ(n.last(CAPN_PULLDOWN), c.pulldown == -1 ? -999 : c.pulldown);
    }
}

// Only the bit rate of the first frame header is noted, and nothing else.
TEST(AudioHeaderTest, BitRateFromTheFirstFrameHeader) {
    TsDetectionState ts = WithStreams(REGISTRATION_TSHV);
    Notifications n;
    const Bytes frame = {0xFF, 0xFD, 0x84, 0x00, 0x11, 0x22};
    // Without a DTS the PES header is 9 + 5 = 14 bytes long, so the frame header starts at pes +
    // 14.
    const Bytes packet = PesPackets(kAudio, streamgen::BuildPes(0xC0, 0, std::nullopt, frame));
    EXPECT_TRUE(ParseMpegAudioHeader(Packet(packet), ts, n.found));
    EXPECT_EQ(n.all(), (std::vector<std::pair<int32_t, int32_t>>{{CAPN_AUDIO_BITRATE, 128000}}));

    // PES_header_data_length pointing past the packet: no header is read there.
    Bytes far = packet;
    const size_t pes = Packet(far).payloadOffset();
    // Byte 8 of the PES header is PES_header_data_length; 0xF0 (240) puts the frame start past the
    // packet's 184 payload bytes.
    far[pes + 8] = 0xF0;
    n.clear();
    EXPECT_FALSE(ParseMpegAudioHeader(Packet(far), ts, n.found));
    EXPECT_TRUE(n.all().empty());
    // No syncword at the header position.
    Bytes noSync = packet;
    // Zeroing the first byte of the frame header breaks its syncword.
    noSync[pes + 14] = 0x00;
    EXPECT_FALSE(ParseMpegAudioHeader(Packet(noSync), ts, n.found));
}

// TshvVideoFlags(3, true) asks for pulldown bits 3 and progressive scan; the last argument adds
// the 'H' pack.
TEST(TshvAuxTest, WholePesIsWalkedAndTheStartIsVerified) {
    streamgen::DvTimePackValues values;
    const Bytes aux =
        PesPackets(kA1, streamgen::BuildTshvAuxPes(0, streamgen::TshvVideoFlags(3, true), values, 0x03));
    TsDetectionState ts = WithStreams(REGISTRATION_TSHV);
    StreamFormatState format;
    Notifications n;
    EXPECT_TRUE(ParseTshvAux(Packet(aux), ts, format, n.found));
    EXPECT_EQ(ts.tshvFrameKind, TSHV_FRAME_30P);  // the 'H' pack after the 'D' pack
    EXPECT_EQ(format.pulldown, 3);
    EXPECT_EQ(ts.scanType, SCAN_PROGRESSIVE);
    // Only the pulldown and the scan type are noted; the frame kind is stored but not announced.
    EXPECT_EQ(n.all(), (std::vector<std::pair<int32_t, int32_t>>{{CAPN_PULLDOWN, 3},
                                                                 {CAPN_SCAN_TYPE, SCAN_PROGRESSIVE}}));

    // Pulldown bits other than 1, 3 and 4 are not taken; interlaced without bit 7.
    const Bytes plain = PesPackets(
        kA1, streamgen::BuildTshvAuxPes(0, streamgen::TshvVideoFlags(2, false), values, std::nullopt));
    TsDetectionState ts2 = WithStreams(REGISTRATION_TSHV);
    StreamFormatState format2;
    n.clear();
    EXPECT_TRUE(ParseTshvAux(Packet(plain), ts2, format2, n.found));
    // Pulldown bits of 2 are dropped, and without an 'H' pack the frame kind keeps its default.
    EXPECT_EQ(format2.pulldown, -1);
    EXPECT_EQ(ts2.tshvFrameKind, TSHV_FRAME_DEFAULT);
    EXPECT_EQ(n.all(), (std::vector<std::pair<int32_t, int32_t>>{{CAPN_SCAN_TYPE, SCAN_INTERLACED}}));

    // Packs without the 00 00 01 BF start are not read.
    Bytes noStart = aux;
    // Offset 3 from the PES start is the stream_id; 0xBD (private_stream_1) replaces the expected
    // 0xBF (private_stream_2).
    noStart[Packet(aux).payloadOffset() + 3] = 0xBD;
    EXPECT_FALSE(ParseTshvAux(Packet(noStart), ts2, format2, n.found));
}

// One row of the decision table: the inputs that DecideTsFormat reads and the expected format
// code, or -1 for none.
struct DecisionCase {
    int32_t patKind;
    uint32_t registration;
    int32_t scan;
    int32_t rate;
    int32_t frameKind;
    int32_t pulldown;
    int32_t expected;
};

// The three step flags are set so that each row tests the table alone.
int32_t Decide(const DecisionCase& c) {
    TsDetectionState ts;
    ts.patFound = ts.pmtComplete = ts.videoSequenceFound = true;
    ts.patKind = c.patKind;
    ts.registration = c.registration;
    ts.scanType = c.scan;
    ts.tshvFrameKind = c.frameKind;
    StreamFormatState format;
    format.frameRate = c.rate;
    format.pulldown = c.pulldown;
    return DecideTsFormat(ts, format);
}

// Rate codes follow frame_rate_code of ISO/IEC 13818-2 (3 is 25, 4 is 29.97, 7 is 59.94). A
// programs-only PAT gives plain FMT_MPEG2TS; with a network PID, TSHV picks by scan type, rate and
// frame kind or pulldown, and MTRM by rate, scan type and pulldown.
TEST(DecideTsFormatTest, DecisionTable) {
    constexpr uint32_t T = REGISTRATION_TSHV, M = REGISTRATION_MTRM;
    constexpr int32_t I = SCAN_INTERLACED, P = SCAN_PROGRESSIVE;
    const DecisionCase rows[] = {
        {PAT_PMT_ONLY, T, I, 4, 0, -1, FMT_MPEG2TS},       {PAT_WITH_NIT, T, I, 4, 0, -1, FMT_HDV_1080_60I},
        {PAT_WITH_NIT, T, I, 5, 1, -1, FMT_HDV_1080_24PA}, {PAT_WITH_NIT, T, I, 4, 3, -1, FMT_HDV_1080_30P},
        {PAT_WITH_NIT, T, I, 3, 0, -1, FMT_HDV_1080_50I},  {PAT_WITH_NIT, T, I, 3, 2, -1, FMT_HDV_1080_25P},
        {PAT_WITH_NIT, T, P, 5, 0, 4, FMT_HDV_1080_30F},   {PAT_WITH_NIT, T, P, 3, 0, 3, FMT_HDV_1080_25F},
        {PAT_WITH_NIT, T, P, 4, 0, 1, FMT_HDV_1080_24F},   {PAT_WITH_NIT, T, P, 1, 0, -1, FMT_HDV_1080_24P},
        {PAT_WITH_NIT, M, P, 7, 0, 2, FMT_HDV_720_24P},    {PAT_WITH_NIT, M, P, 8, 0, -1, FMT_HDV_720_60P},
        {PAT_WITH_NIT, M, P, 6, 0, 3, FMT_HDV_720_25P},    {PAT_WITH_NIT, M, I, 6, 0, 1, FMT_HDV_720_50P},
        {PAT_WITH_NIT, M, P, 4, 0, -1, FMT_HDV_720_30P},   {PAT_WITH_NIT, M, P, 3, 0, -1, FMT_HDV_720_25P},
        {PAT_WITH_NIT, M, P, 2, 0, -1, FMT_HDV_720_24P},
    };
    // Guards the row count, so that a dropped row fails the build.
    static_assert(std::size(rows) == 17);
    // Each negative changes one input of a positive row.
    const DecisionCase negatives[] = {
        {PAT_WITH_NIT, REGISTRATION_NONE, I, 4, 0, -1, -1},  // no registration with a network PID
        {PAT_WITH_NIT, 0x41424344, I, 4, 0, -1, -1},         // another registration
        {PAT_WITH_NIT, T, 0, 4, 0, -1, -1},                  // scan type unknown
        {PAT_WITH_NIT, T, I, 4, 2, -1, -1},                  // 25P kind at 29.97
        {PAT_WITH_NIT, T, I, 7, 0, -1, -1},                  // 59.94 interlaced
        {PAT_WITH_NIT, T, P, 4, 0, -1, -1},                  // progressive 29.97 before the 'D' pack
        {PAT_WITH_NIT, T, P, 3, 0, 4, -1},                   // 30F pulldown at 25
        {PAT_WITH_NIT, M, P, 9, 0, -1, -1},                  // no such rate code
        {PAT_NONE, T, I, 4, 0, -1, -1},
    };
    for (const auto& c : rows)
        EXPECT_EQ(Decide(c), c.expected) << "rate " << c.rate << " expected " << c.expected;
    for (const auto& c : negatives) EXPECT_EQ(Decide(c), -1) << "rate " << c.rate;

    // Every row needs the PAT, a complete PMT and the video sequence header.
    TsDetectionState ts;
    ts.patKind = PAT_PMT_ONLY;
    StreamFormatState format;
    format.frameRate = 4;
    // Each pass clears exactly one of the three flags.
    for (int missing = 0; missing < 3; ++missing) {
        ts.patFound = missing != 0;
        ts.pmtComplete = missing != 1;
        ts.videoSequenceFound = missing != 2;
        EXPECT_EQ(DecideTsFormat(ts, format), -1);
    }
}

// The first poll carries only a PAT, and that step is kept although the decision fails.
TEST(DetectTsFormatTest, FailedDecisionClearsDetectedAndKeepsProgress) {
    Detector d;
    // Set beforehand to show that a failed decision clears it.
    d.format.detected = 1;
    EXPECT_FALSE(d.poll(Join({PatPacket({{0, 0x10}, {1, kPmt}})})));
    EXPECT_EQ(d.format.detected, 0);
    EXPECT_TRUE(d.ts.patFound);
    EXPECT_EQ(d.format.formatCode, -1);
    // The next poll repeats only what is missing.
    d.posts.clear();
    // The PAT is sent again, but its step is already done, so CAPN_NIT_PID is not noted a second
    // time.
    const Bytes rest = Join({PatPacket({{0, 0x10}, {1, kPmt}}),
                             PmtPacket(kPmt, kVideo, {}, {{0x02, kVideo}, {0x03, kAudio}}),
                             PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs({})))});
    EXPECT_FALSE(d.poll(rest));  // a network PID without registration matches no row
    EXPECT_EQ(d.posts.last(CAPN_NIT_PID), -999);
    EXPECT_TRUE(d.ts.pmtComplete && d.ts.videoSequenceFound);
    EXPECT_EQ(d.posts.last(CAPN_FORMAT), -999);
}

// The first poll ends after the PES's first packet, and the rest arrives with the next poll.
TEST(DetectTsFormatTest, VideoPesSpanningTwoPollsIsGatheredWhole) {
    VideoHeaders v;
    v.leadingZeros = 159;
    const Bytes video = PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(v)));
    const Bytes head =
        Join({PatPacket({{1, kPmt}}), PmtPacket(kPmt, kVideo, {}, {{0x02, kVideo}, {0x03, kAudio}})});
    Detector d;
    EXPECT_FALSE(d.poll(Join({head, Bytes(video.begin(), video.begin() + kTsPacketSize)})));
    // One packet has been gathered so far, and the state holds it across polls.
    EXPECT_EQ(d.ts.gatheredPackets, 1u);
    EXPECT_TRUE(d.poll(Bytes(video.begin() + kTsPacketSize, video.end()), 3 * kTsPacketSize));
    EXPECT_EQ(d.format.width, 1440);
    // The result is FMT_MPEG2TS because the PAT has no network PID.
    EXPECT_EQ(d.format.formatCode, FMT_MPEG2TS);
    EXPECT_EQ(d.posts.last(CAPN_FORMAT), FMT_MPEG2TS);
}

TEST(DetectTsFormatTest, VideoWalkOffersEveryPacketOfThePoll) {
    // An MTRM stream at 59.94 frames/s whose pulldown shows only from the second picture on: the
    // first picture's headers are read, but the walk must go on to the later pictures.
    const Bytes head =
        Join({PatPacket({{0, 0x10}, {1, kPmt}}), PmtPacket(kPmt, kVideo, Registration("MTRM"),
                                                           {{0x02, kVideo}, {0x03, kAudio}, {0xA2, 0x812}})});
    VideoHeaders first;
    first.width = 1280;
    first.height = 720;
    first.frameRate = 7;
    first.progressive = true;
    VideoHeaders later = first;
    // Only the later picture sets repeat_first_field, which under MTRM at rate code 7 gives
    // pulldown kind 1.
    later.repeatFirstField = true;
    Detector d;
    EXPECT_TRUE(d.poll(Join({head, PesPackets(kVideo, streamgen::BuildPes(0xE0, 0, 0, VideoEs(first))),
                             PesPackets(kVideo, streamgen::BuildPes(0xE0, 3003, 0, VideoEs(later)))})));
    EXPECT_EQ(d.format.pulldown, 1);
    EXPECT_EQ(d.posts.last(CAPN_PULLDOWN), 1);
    // The 720 24P code depends on that pulldown kind, which the first picture alone would not have
    // given.
    EXPECT_EQ(d.format.formatCode, FMT_HDV_720_24P);
}

}  // namespace
}  // namespace capture::test
