// The core demuxer on live transport streams: ffmpeg-made streams pushed in random chunks through
// the decoder's stream reader give the frames (bytes and times) that libavformat with libavcodec's
// parsers cuts from the same files; LPCM frames are the PES payloads swapped; each frame is reported
// once; detection, Init results, master track and the live GetInfo rules.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "LiveRingInput.h"
#include "MemoryStreamReader.h"
#include "TsParserSupport.h"

using namespace UMC;
using namespace demuxtest;

namespace {

// The reader stays stopped so that a shortfall comes back as UMC_LIVE_RETRY instead of a wait.
struct LiveInput : LiveRingInput {
    LiveInput() : LiveRingInput(8 * 1024 * 1024, true) {}
};

// Pulls frames, pushing the next random-sized chunk whenever the demuxer runs dry, and takes each
// frame through GetNextData as a player thread would.
FramesByPid DemuxLive(const std::vector<uint8_t>& bytes, uint32_t seed, Demuxer& demuxer, LiveInput& live) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> chunkSize(1, 20000);
    size_t pushed = std::min<size_t>(4096, bytes.size());
    EXPECT_EQ(live.reader.PutData(bytes.data(), int32_t(pushed)), UMC_OK);
    SplitterParams params;
    params.m_pDataReader = &live.reader;
    EXPECT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    FramesByPid out;
    SplMediaData described;
    for (;;) {
        uint32_t track = 0;
        const Status status = demuxer.PullNextPacket(&described, &track);
        if (status == UMC_OK) {
            MediaData frame;
            EXPECT_EQ(demuxer.GetNextData(&frame, track), UMC_OK);
            EXPECT_EQ(frame.GetTime(), described.GetTime());
            SplitterInfo* info = nullptr;
            EXPECT_EQ(demuxer.GetInfo(&info), UMC_OK);
            const uint32_t pid = info->m_ppTrackInfo[track]->m_PID;
            out[pid].push_back(
                {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()}, frame.GetTime()});
            // Live, a track counts as selected only once it has delivered a frame.
            for (uint32_t i = 0; i < info->m_nOfTracks; ++i)
                if (info->m_ppTrackInfo[i]->m_isSelected.load()) {
                    EXPECT_EQ(out.count(info->m_ppTrackInfo[i]->m_PID), 1u) << i;
                }
            continue;
        }
        EXPECT_TRUE(status == UMC_LIVE_RETRY || status == UMC_ERR_NOT_ENOUGH_DATA) << status;
        if (status != UMC_LIVE_RETRY && status != UMC_ERR_NOT_ENOUGH_DATA) return out;
        if (pushed == bytes.size()) return out;
        const size_t n = std::min(chunkSize(random), bytes.size() - pushed);
        EXPECT_EQ(live.reader.PutData(bytes.data() + pushed, int32_t(n)), UMC_OK);
        pushed += n;
    }
}

TEST(DemuxerTest, LiveFramesEqualLibavParsersWhateverTheChunks) {
    for (const FfmpegStream& stream : kFfmpegStreams) {
        SCOPED_TRACE(stream.name);
        const std::string path = MakeStream(stream);
        const std::vector<uint8_t> bytes = ReadFile(path);
        const FramesByPid reference = ReadWithLibav(path);
        std::remove(path.c_str());
        ASSERT_EQ(reference.size(), 2u);
        for (const uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(seed);
            LiveInput live;
            Demuxer demuxer;
            const FramesByPid ours = DemuxLive(bytes, seed, demuxer, live);
            ASSERT_EQ(ours.size(), 2u);
            for (const auto& [pid, frames] : ours) {
                SCOPED_TRACE(pid);
                ASSERT_EQ(reference.count(pid), 1u);
                const std::vector<Frame>& theirs = reference.at(pid);
                // A live stream never ends: the frame still open at the last byte is not handed out.
                ASSERT_LE(frames.size(), theirs.size());
                EXPECT_GE(frames.size() + 1, theirs.size());
                for (size_t i = 0; i < frames.size(); ++i) {
                    EXPECT_TRUE(frames[i].bytes == theirs[i].bytes) << i;
                    EXPECT_NEAR(frames[i].pts, theirs[i].pts, 1e-6) << i;
                }
            }
            SplitterInfo* info = nullptr;
            ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
            EXPECT_EQ(info->m_dDuration, -1.0);
            EXPECT_EQ(info->m_SystemType,
                      SystemStreamType(stream.m2ts ? SYSTEM_MPEG2_TS_192 : SYSTEM_MPEG2_TS));
            ASSERT_EQ(info->m_nOfTracks, 2u);
            EXPECT_EQ(info->m_ppTrackInfo[0]->m_Type, uint32_t(MPEG2_TRACK_MPEG2V));
            EXPECT_TRUE(IsAudioTrack(info->m_ppTrackInfo[1]->m_Type));
            EXPECT_EQ(demuxer.GetMasterTrack(), 0);
        }
    }
}

// A player that lags: the demuxing thread goes on pulling while no frame is taken. Each pull reports
// a new frame (none twice) until a track's queue is full, and the frames then taken come in the
// order reported.
TEST(DemuxerTest, EachFrameIsReportedOnceWhileThePlayerLags) {
    const std::string path = MakeStream(kFfmpegStreams[0]);
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::remove(path.c_str());
    LiveInput live;
    ASSERT_EQ(live.reader.PutData(bytes.data(), int32_t(bytes.size())), UMC_OK);
    Demuxer demuxer;
    SplitterParams params;
    params.m_pDataReader = &live.reader;
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    std::map<uint32_t, std::vector<double>> reported;
    SplMediaData described;
    uint32_t track = 0;
    Status status = UMC_OK;
    // Bounded: a demuxer that reports the same frame again would pull for ever.
    for (int pulls = 0; pulls < 1000 && (status = demuxer.PullNextPacket(&described, &track)) == UMC_OK;
         ++pulls)
        reported[track].push_back(described.GetTime());
    EXPECT_EQ(status, UMC_ERR_NOT_ENOUGH_BUFFER);
    ASSERT_EQ(reported.size(), 2u);
    for (const auto& [t, times] : reported) {
        SCOPED_TRACE(t);
        EXPECT_EQ(std::set<double>(times.begin(), times.end()).size(), times.size());
        MediaData frame;
        for (const double pts : times) {
            ASSERT_EQ(demuxer.GetNextData(&frame, t), UMC_OK);
            EXPECT_EQ(frame.GetTime(), pts);
        }
    }
}

// A transport stream of one LPCM track, demuxed as a file once written.
struct LpcmFile {
    static constexpr uint16_t kPid = 0x101;
    streamgen::TsPacketWriter writer{188};
    std::unique_ptr<MemoryStreamReader> reader;

    LpcmFile() {
        WritePat(writer);
        WritePmt(writer, {{0x83, kPid, {}}});
    }
    Status Open(Demuxer& demuxer) {
        reader = std::make_unique<MemoryStreamReader>(writer.output());
        SplitterParams params;
        params.m_pDataReader = reader.get();
        return demuxer.Init(&params, nullptr, false);
    }
};

// LPCM: each PES is one frame of its samples swapped to little-endian, also when the PES header's
// stuffing makes samples straddle two packets.
TEST(DemuxerTest, LpcmFramesAreTheSwappedSamplesOfEachPes) {
    LpcmFile file;
    std::vector<std::vector<uint8_t>> expected;
    std::vector<double> times;
    for (uint32_t n = 0; n < 6; ++n) {
        std::vector<uint8_t> samples = Counting(2 * (300 + 97 * n), uint8_t(n));
        const uint64_t pts = 90000 + 1800 * n;
        file.writer.writePes(LpcmFile::kPid, MakePes(0xBD, pts, samples, uint8_t(n % 2)));
        for (size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
        expected.push_back(std::move(samples));
        times.push_back(double(pts) / 90000.0);
    }
    Demuxer demuxer;
    ASSERT_EQ(file.Open(demuxer), UMC_OK);
    SplMediaData described;
    uint32_t track = 0;
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(demuxer.PullNextPacket(&described, &track), UMC_OK);
        ASSERT_EQ(track, 0u);
        MediaData frame;
        ASSERT_EQ(demuxer.GetNextData(&frame, track), UMC_OK);
        EXPECT_TRUE(std::vector<uint8_t>(frame.GetDataPointer(),
                                         frame.GetDataPointer() + frame.GetDataSize()) == expected[n]);
        EXPECT_NEAR(frame.GetTime(), times[n], 1e-9);
    }
    EXPECT_EQ(demuxer.PullNextPacket(&described, &track), UMC_ERR_END_OF_STREAM);
}

// A track whose assembler is full is named with UMC_ERR_NOT_ENOUGH_BUFFER (the demuxing thread
// waits on that track alone), and taking its frames makes room for the held packet.
TEST(DemuxerTest, AFullTrackIsNamedAndTakingFromItResumes) {
    LpcmFile file;
    for (uint32_t n = 0; n < Demuxer::kFrameSlots + 4; ++n)
        file.writer.writePes(LpcmFile::kPid, MakePes(0xBD, 90000 + 1800 * n, Counting(600, uint8_t(n)), 0));
    Demuxer demuxer;
    ASSERT_EQ(file.Open(demuxer), UMC_OK);
    SplMediaData described;
    uint32_t track = 0;
    Status status = UMC_OK;
    uint32_t reported = 0;
    const auto pullUntilRefused = [&] {
        for (track = UINT32_MAX; (status = demuxer.PullNextPacket(&described, &track)) == UMC_OK;
             track = UINT32_MAX)
            ++reported;
    };
    pullUntilRefused();
    ASSERT_EQ(status, UMC_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(track, 0u);
    EXPECT_GT(demuxer.GetQueuedFrames(0), size_t{Demuxer::kFrameSlots} - 1);
    MediaData frame;
    ASSERT_EQ(demuxer.GetNextData(&frame, 0), UMC_OK);
    ASSERT_EQ(demuxer.GetNextData(&frame, 0), UMC_OK);  // gives the first back
    pullUntilRefused();
    EXPECT_GT(reported, Demuxer::kFrameSlots);
    EXPECT_NE(status, UMC_ERR_FAILED);
}

// What waits in a track's queue is counted in stream bytes, as the reader's ring counts it: a padded
// stream (null packets between the frames, as a transport stream at a constant rate carries) shows
// the stretch of stream its waiting frames span, not their payload alone.
TEST(DemuxerTest, QueuedBytesSpanTheStreamTheWaitingFramesCameIn) {
    constexpr size_t kNullsBetween = 20;
    constexpr size_t kStride = (kNullsBetween + 4) * 188;  // a 600-byte PES takes four packets
    LpcmFile file;
    for (uint32_t n = 0; n < Demuxer::kFrameSlots + 4; ++n) {
        file.writer.writePes(LpcmFile::kPid, MakePes(0xBD, 90000 + 1800 * n, Counting(600, uint8_t(n)), 0));
        for (size_t i = 0; i < kNullsBetween; ++i) file.writer.writeNull();
    }
    Demuxer demuxer;
    ASSERT_EQ(file.Open(demuxer), UMC_OK);
    EXPECT_EQ(demuxer.GetQueuedBytes(0), 0u);
    SplMediaData described;
    uint32_t track = 0;
    while (demuxer.PullNextPacket(&described, &track) == UMC_OK) {}
    const size_t frames = demuxer.GetQueuedFrames(0);
    ASSERT_GE(frames, 3u);
    const uint64_t waiting = demuxer.GetQueuedBytes(0);
    EXPECT_GE(waiting, (frames - 1) * kStride);
    EXPECT_LE(waiting, file.writer.output().size());
    // Taken frames leave the count with the stretch they came in.
    MediaData frame;
    ASSERT_EQ(demuxer.GetNextData(&frame, 0), UMC_OK);
    ASSERT_EQ(demuxer.GetNextData(&frame, 0), UMC_OK);
    EXPECT_EQ(demuxer.GetQueuedBytes(0), waiting - kStride);
}

// Disabling the master video track hands the master role to audio and skips the video packets;
// enabling it again starts its assembler afresh and its frames come again.
TEST(DemuxerTest, EnableTrackMovesTheMasterAndSkipsDisabledTracks) {
    const std::string path = MakeStream(kFfmpegStreams[0]);
    MemoryStreamReader reader(ReadFile(path));
    std::remove(path.c_str());
    Demuxer demuxer;
    SplitterParams params;
    params.m_pDataReader = &reader;
    ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
    EXPECT_EQ(demuxer.EnableTrack(0, 0), UMC_ERR_FAILED);  // no track yet
    SplMediaData described;
    MediaData frame;
    uint32_t track = 0;
    std::set<uint32_t> delivered;
    const auto pull = [&] {
        const Status status = demuxer.PullNextPacket(&described, &track);
        if (status == UMC_OK) {
            EXPECT_EQ(demuxer.GetNextData(&frame, track), UMC_OK);
        }
        return status;
    };
    while (delivered.size() < 2 && pull() == UMC_OK) delivered.insert(track);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(demuxer.GetMasterTrack(), 0);

    ASSERT_EQ(demuxer.EnableTrack(0, 0), UMC_OK);
    EXPECT_EQ(demuxer.GetMasterTrack(), 1);
    EXPECT_EQ(demuxer.GetNextData(&frame, 0), UMC_ERR_FAILED);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pull(), UMC_OK);
        EXPECT_EQ(track, 1u);
    }
    SplitterInfo* info = nullptr;
    ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info->m_ppTrackInfo[0]->m_isSelected.load(), 0);
    EXPECT_EQ(info->m_ppTrackInfo[1]->m_isSelected.load(), 1);

    ASSERT_EQ(demuxer.EnableTrack(0, 1), UMC_OK);
    EXPECT_EQ(demuxer.GetMasterTrack(), 1);  // the master is still selected: it stays
    bool videoAgain = false;
    for (int i = 0; i < 200 && !videoAgain && pull() == UMC_OK; ++i) videoAgain = track == 0;
    EXPECT_TRUE(videoAgain);
    EXPECT_EQ(demuxer.EnableTrack(5, 1), UMC_ERR_FAILED);
    // No rate changes direction here: refused, the rate stays.
    EXPECT_EQ(demuxer.SetRate(1.0), UMC_ERR_FAILED);
    EXPECT_EQ(demuxer.GetRate(), 1.0);
}

}  // namespace

namespace {

TEST(DemuxerTest, DetectsTheSystemTypeFromTheFirstBytes) {
    const auto withBytes = [](std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> at) {
        std::vector<uint8_t> bytes(4096, 0xAA);
        for (const auto& [offset, b] : at) std::copy(b.begin(), b.end(), bytes.begin() + long(offset));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t type;
    };
    const Case cases[] = {
        {"188-byte packets", withBytes({{0, {0x47}}, {188, {0x47}}, {376, {0x47}}}), SYSTEM_MPEG2_TS},
        {"192-byte packets", withBytes({{4, {0x47}}, {196, {0x47}}}), SYSTEM_MPEG2_TS_192},
        {"pack header", withBytes({{0, {0, 0, 1, 0xBA}}}), SYSTEM_MPEG2_PS},
        {"sequence header", withBytes({{0, {0, 0, 1, 0xB3}}}), SYSTEM_MPEG2_VIDEO},
        {"TS after junk", withBytes({{10, {0x47}}, {198, {0x47}}, {386, {0x47}}}), SYSTEM_MPEG2_TS},
        {"zeros then a pack header", withBytes({{0, {0, 0, 0, 0, 0, 0, 1, 0xBA}}}), SYSTEM_MPEG2_PS},
        {"zeros then MPEG audio", withBytes({{0, {0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90}}}), SYSTEM_MPEG1_AUDIO},
        {"RIFF AVI", withBytes({{0, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}}}), SYSTEM_AVI},
        {"RIFF WAVE", withBytes({{0, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}}}), SYSTEM_WAVE},
        {"PES stream", withBytes({{0, {0, 0, 1, 0xE0}}}), SYSTEM_MPEG2_PES},
        {"MPEG audio sync", withBytes({{0, {0xFF, 0xFB, 0x90, 0x00}}}), SYSTEM_MPEG1_AUDIO},
        {"AC-3 sync", withBytes({{0, {0x0B, 0x77, 0x12, 0x34}}}), SYSTEM_MPEG1_AUDIO},
        {"H.264 with a 4-byte start code", withBytes({{0, {0, 0, 0, 1, 0x67}}}), SYSTEM_H264},
        {"H.264 SPS", withBytes({{0, {0, 0, 1, 0x67}}}), SYSTEM_H264},
        {"H.263 picture start", withBytes({{0, {0, 0, 0x80, 0x02}}}), SYSTEM_H263},
        {"H.261 picture start", withBytes({{0, {0, 1, 0x00, 0x10}}}), SYSTEM_H261},
        {"MPEG-4 visual object sequence", withBytes({{0, {0, 0, 1, 0xB0}}, {40, {0, 0, 1, 0x20}}}),
         SYSTEM_MPEG4_VIDEO},
        {"nothing known", withBytes({}), SYSTEM_UNKNOWN},
        {"too short", {0x47, 0x00}, SYSTEM_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStreamReader reader(c.bytes);
        EXPECT_EQ(Demuxer::DetectSystemType(&reader), c.type);
        EXPECT_EQ(reader.GetPosition(PRIMARY_CHANNEL), 0u);  // detection only peeks
    }
    // An ID3 tag is the one thing consumed: the reader stops at the audio after it.
    MemoryStreamReader tagged(withBytes({{0, {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0x05}}, {143, {0xFF, 0xFB}}}));
    EXPECT_EQ(Demuxer::DetectSystemType(&tagged), SYSTEM_MPEG1_AUDIO);
    EXPECT_EQ(tagged.GetPosition(PRIMARY_CHANNEL), 10u + 133u);
}

TEST(DemuxerTest, InitResultsAndCallsBeforeInit) {
    Demuxer demuxer;
    SplitterParams params;
    EXPECT_EQ(demuxer.Init(&params, nullptr, true), UMC_ERR_NULL_PTR);
    MemoryStreamReader unknown(std::vector<uint8_t>(4096, 0xAA));
    params.m_pDataReader = &unknown;
    EXPECT_EQ(demuxer.Init(&params, nullptr, true), UMC_ERR_INVALID_STREAM);
    MediaData data;
    uint32_t track = 0;
    EXPECT_EQ(demuxer.PullNextPacket(&data, &track), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.Close(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.GetNextData(&data, 0), UMC_ERR_FAILED);
    EXPECT_EQ(demuxer.SetInvalidBreak(1), UMC_ERR_FAILED);
    EXPECT_EQ(demuxer.GetTrackByPid(0x100), -1);
}

}  // namespace
