// The core demuxer on transport stream files: the estimated duration lies within a frame of
// ffprobe's (also across a splice where the clock starts again), a live stream has none whatever
// its reader reports, every frame up to the last comes out before the end is latched, fast forward
// reads only the master track, and a seek by time lands near the time asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "MemoryStreamReader.h"

using namespace UMC;
using namespace demuxtest;

namespace {

double FfprobeDuration(const std::string& path) {
    const testsupport::ProcessResult result =
        testsupport::runProcess({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                 "default=noprint_wrappers=1:nokey=1", path},
                                std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0);
    return std::atof(result.output.c_str());
}

double FrameRate(const FfmpegStream& stream) {
    const std::string rate = stream.rate;
    const size_t slash = rate.find('/');
    return slash == std::string::npos
               ? std::atof(rate.c_str())
               : std::atof(rate.substr(0, slash).c_str()) / std::atof(rate.substr(slash + 1).c_str());
}

double InfoDuration(Demuxer& demuxer) {
    SplitterInfo* info = nullptr;
    EXPECT_EQ(demuxer.GetInfo(&info), UMC_OK);
    return info ? info->m_dDuration : -2.0;
}

struct FileDemux {
    MemoryStreamReader reader;
    Demuxer demuxer;

    explicit FileDemux(std::vector<uint8_t> bytes, bool live = false) : reader(std::move(bytes)) {
        SplitterParams params;
        params.m_pDataReader = &reader;
        EXPECT_EQ(demuxer.Init(&params, nullptr, live), UMC_OK);
    }
};

TEST(DemuxerFileTest, DurationWithinAFrameOfFfprobeAndNoneWhenLive) {
    for (const FfmpegStream& stream : kFfmpegStreams) {
        SCOPED_TRACE(stream.name);
        const std::string path = MakeStream(stream, 3.0);
        const double expected = FfprobeDuration(path);
        FileDemux file(ReadFile(path));
        EXPECT_NEAR(InfoDuration(file.demuxer), expected, 1.0 / FrameRate(stream));
        // The same bytes as a live stream: the reader knows a size, yet no duration is estimated.
        FileDemux live(ReadFile(path), true);
        SplitterInfo* info = nullptr;
        uint32_t track = 0;
        SplMediaData frame;
        while (live.demuxer.PullNextPacket(&frame, &track) == UMC_OK && track == 0) {}
        ASSERT_EQ(live.demuxer.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_dDuration, -1.0);
        ASSERT_GE(info->m_nOfTracks, 1u);
        EXPECT_EQ(info->m_ppTrackInfo[0]->GetVideoInfo()->Duration, -1.0);
        std::remove(path.c_str());
    }
}

// Two recordings one after the other: the second's clock starts again where the first's did.
TEST(DemuxerFileTest, DurationCountsBothSidesOfAClockJump) {
    const FfmpegStream& stream = kFfmpegStreams[2];
    const std::string path = MakeStream(stream, 3.0);
    const double one = FfprobeDuration(path);
    std::vector<uint8_t> bytes = ReadFile(path);
    const std::vector<uint8_t> again = bytes;
    bytes.insert(bytes.end(), again.begin(), again.end());
    std::remove(path.c_str());
    FileDemux file(std::move(bytes));
    EXPECT_NEAR(InfoDuration(file.demuxer), 2 * one, 1.0 / FrameRate(stream));
}

// Both ways a single thread reads: a pull then GetNextData, and ReadNextFrame.
TEST(DemuxerFileTest, EveryFrameComesOutBeforeTheEndIsLatched) {
    const FfmpegStream& stream = kFfmpegStreams[0];
    const std::string path = MakeStream(stream);
    const FramesByPid reference = ReadWithLibav(path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::remove(path.c_str());
    for (const bool readNextFrame : {false, true}) {
        SCOPED_TRACE(readNextFrame);
        FileDemux file(bytes);
        FramesByPid ours;
        SplitterInfo* info = nullptr;
        SplMediaData described;
        uint32_t track = 0;
        Status status = UMC_OK;
        for (;;) {
            MediaData frame;
            if (readNextFrame) {
                status = file.demuxer.ReadNextFrame(&frame, &track);
                if (status != UMC_OK) break;
            } else {
                status = file.demuxer.PullNextPacket(&described, &track);
                if (status != UMC_OK) break;
                ASSERT_EQ(file.demuxer.GetNextData(&frame, track), UMC_OK);
            }
            ASSERT_EQ(file.demuxer.GetInfo(&info), UMC_OK);
            ours[info->m_ppTrackInfo[track]->m_PID].push_back(
                {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()}, frame.GetTime()});
        }
        EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
        EXPECT_EQ(file.demuxer.PullNextPacket(&described, &track), UMC_ERR_END_OF_STREAM);  // latched
        ASSERT_EQ(ours.size(), reference.size());
        for (const auto& [pid, frames] : reference) {
            SCOPED_TRACE(pid);
            ASSERT_EQ(ours[pid].size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_TRUE(ours[pid][i].bytes == frames[i].bytes) << i;
                EXPECT_NEAR(ours[pid][i].pts, frames[i].pts, 1e-6) << i;
            }
        }
    }
}

// Above rate 4 only the master (video) track is read and the parser jumps ahead after each frame:
// fewer frames than the stream has.
TEST(DemuxerFileTest, FastForwardReadsTheMasterTrackAndSkipsAhead) {
    const FfmpegStream& stream = kFfmpegStreams[2];
    const std::string path = MakeStream(stream, 4.0);
    const FramesByPid reference = ReadWithLibav(path);
    FileDemux file(ReadFile(path));
    std::remove(path.c_str());
    SplMediaData described;
    uint32_t track = 0;
    // Find the master first: a track is master once its assembler exists.
    ASSERT_EQ(file.demuxer.PullNextPacket(&described, &track), UMC_OK);
    ASSERT_EQ(file.demuxer.GetMasterTrack(), 0);
    EXPECT_EQ(file.demuxer.SetRate(8.0), UMC_ERR_FAILED);
    EXPECT_EQ(file.demuxer.GetRate(), 8.0);
    std::vector<double> times;
    Status status = UMC_OK;
    while ((status = file.demuxer.PullNextPacket(&described, &track)) == UMC_OK) {
        EXPECT_EQ(track, 0u);
        MediaData frame;
        ASSERT_EQ(file.demuxer.GetNextData(&frame, track), UMC_OK);
        times.push_back(frame.GetTime());
    }
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    size_t videoFrames = 0;
    for (const auto& [pid, frames] : reference) videoFrames = std::max(videoFrames, frames.size());
    EXPECT_GT(times.size(), 0u);
    EXPECT_LT(times.size(), videoFrames / 2);
}

// Backwards: windows of the file from the end to the start, each window's video frames in order.
// Each frame comes out whole as libav cuts it (besides the piece cut at a window's start), the
// windows' positions fall, and together they cover the stream.
TEST(DemuxerFileTest, ReversePlayGivesTheMasterFramesWindowByWindow) {
    const FfmpegStream& stream = kFfmpegStreams[0];
    const std::string path = MakeStream(stream, 2.0);
    const FramesByPid reference = ReadWithLibav(path);
    FileDemux file(ReadFile(path));
    std::remove(path.c_str());
    SplMediaData described;
    uint32_t track = 0;
    ASSERT_EQ(file.demuxer.PullNextPacket(&described, &track), UMC_OK);  // the tracks appear
    ASSERT_EQ(file.demuxer.GetMasterTrack(), 0);
    SplitterInfo* info = nullptr;
    ASSERT_EQ(file.demuxer.GetInfo(&info), UMC_OK);
    const std::vector<Frame>& video = reference.at(info->m_ppTrackInfo[0]->m_PID);
    ASSERT_EQ(file.demuxer.SetPosition(file.reader.GetSize(PRIMARY_CHANNEL)), UMC_OK);
    ASSERT_EQ(file.demuxer.SetRate(-1.0), UMC_OK);

    std::set<std::vector<uint8_t>> whole;
    for (const Frame& f : video) whole.insert(f.bytes);
    std::set<std::vector<uint8_t>> found;
    std::vector<uint64_t> windowStarts;
    uint64_t previous = UINT64_MAX;
    Status status = UMC_OK;
    while ((status = file.demuxer.PullNextPacket(&described, &track)) == UMC_OK) {
        ASSERT_EQ(track, 0u);
        MediaData frame;
        ASSERT_EQ(file.demuxer.GetNextData(&frame, track), UMC_OK);
        std::vector<uint8_t> bytes(frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize());
        if (whole.count(bytes)) found.insert(std::move(bytes));
        // Within a window the positions rise; a fall begins the window before.
        const uint64_t position = described.GetAbsPos();
        if (previous == UINT64_MAX || position < previous) windowStarts.push_back(position);
        previous = position;
    }
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    ASSERT_GT(windowStarts.size(), 2u);
    for (size_t i = 1; i < windowStarts.size(); ++i) EXPECT_LT(windowStarts[i], windowStarts[i - 1]) << i;
    // A frame cut at a window's start comes out whole from the window before.
    EXPECT_EQ(found.size(), video.size());
}

TEST(DemuxerFileTest, SeekByTimeLandsNearTheTimeAsked) {
    const FfmpegStream& stream = kFfmpegStreams[2];
    const std::string path = MakeStream(stream, 4.0);
    const FramesByPid reference = ReadWithLibav(path);
    FileDemux file(ReadFile(path));
    std::remove(path.c_str());
    double start = 1e9;
    for (const auto& [pid, frames] : reference) start = std::min(start, frames.front().pts);
    for (const double target : {0.0, 1.5, 3.0}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(file.demuxer.SetTimePosition(target), UMC_OK);
        SplMediaData described;
        uint32_t track = 0;
        ASSERT_EQ(file.demuxer.PullNextPacket(&described, &track), UMC_OK);
        // The first frame after the seek: its packet is within the seek's tolerance plus the
        // multiplex delay between a packet's arrival and its presentation.
        EXPECT_NEAR(described.GetTime() - start, target, 1.5);
        MediaData frame;
        EXPECT_EQ(file.demuxer.GetNextData(&frame, track), UMC_OK);
        EXPECT_EQ(frame.GetTime(), described.GetTime());
    }
}

}  // namespace

// The program map names only the codings: once a track delivered, its description carries what the
// player builds its renders from (sound format, picture size) and the video coding.
TEST(DemuxerFileTest, DeliveredTracksDescribeTheirFormat) {
    for (const FfmpegStream& stream : kFfmpegStreams) {
        SCOPED_TRACE(stream.name);
        const std::string path = MakeStream(stream);
        FileDemux file(ReadFile(path));
        std::remove(path.c_str());
        MediaData frame;
        uint32_t track = 0;
        while (file.demuxer.ReadNextFrame(&frame, &track) == UMC_OK) {}
        SplitterInfo* info = nullptr;
        ASSERT_EQ(file.demuxer.GetInfo(&info), UMC_OK);
        const VideoStreamInfo* video = nullptr;
        const AudioStreamInfo* audio = nullptr;
        for (uint32_t i = 0; i < info->m_nOfTracks; ++i) {
            if (!video) video = info->m_ppTrackInfo[i]->GetVideoInfo();
            if (!audio) audio = info->m_ppTrackInfo[i]->GetAudioInfo();
        }
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(std::to_string(video->Width) + "x" + std::to_string(video->Height), stream.size);
        EXPECT_EQ(video->CodingType, MPEG2_VIDEO);
        EXPECT_EQ(audio->SamplesPerSec, 48000);
        EXPECT_EQ(audio->Channels, 1);  // the sine source is mono
        EXPECT_EQ(audio->BitsPerSample, 16);
    }
}
