// The core demuxer with a demuxing thread and the player's threads at once: the video and audio
// threads take frames while the demuxing thread adds tracks and fills their assemblers, and a third
// thread reads the track table meanwhile. The frames equal libav's cut of the same stream.
#include <gtest/gtest.h>

#include <thread>

#include "Demuxer.h"
#include "FfmpegStreams.h"
#include "LiveRingInput.h"
#include "Progress.h"
#include "Watchdog.h"

using namespace UMC;
using namespace demuxtest;

TEST(DemuxerThreadedTest, PlayersTakeFramesAndReadTracksWhileTheThreadDemuxes) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const FfmpegStream& stream = kFfmpegStreams[0];
    const std::string path = MakeStream(stream);
    const std::vector<uint8_t> bytes = ReadFile(path);
    const FramesByPid reference = ReadWithLibav(path);
    std::remove(path.c_str());

    // Stopped: a shortfall answers at once, as the whole stream is in the ring.
    LiveRingInput input(8 * 1024 * 1024, true);
    StreamReader& reader = input.reader;
    ASSERT_EQ(reader.PutData(bytes.data(), int32_t(bytes.size())), UMC_OK);
    Demuxer demuxer;
    SplitterParams params;
    params.m_pDataReader = &reader;
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);

    // The demuxing thread's pulls and the players' takes, for each side to wait on the other's.
    testsupport::Progress pulls, takes;
    std::thread demuxing([&] {
        SplMediaData described;
        uint32_t track = 0;
        for (;;) {
            const Status status =
                takes.retryWhile(UMC_ERR_NOT_ENOUGH_BUFFER,  // a player frees room
                                 [&] { return demuxer.PullNextPacket(&described, &track); });
            pulls.step();
            if (status != UMC_OK) break;
        }
        pulls.finish();
    });
    std::vector<Frame> taken[2];
    const auto player = [&](uint32_t track) {
        for (;;) {
            const uint32_t before = pulls.mark();
            MediaData frame;
            if (demuxer.GetNextData(&frame, track) == UMC_OK) {
                taken[track].push_back(
                    {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()},
                     frame.GetTime()});
                takes.step();
                continue;
            }
            if (testsupport::Progress::finishedAt(before)) return;
            pulls.waitPast(before);
        }
    };
    std::thread video(player, 0u);
    std::thread audio(player, 1u);
    uint32_t typesSeen = 0;
    pulls.watchUntilFinished([&] {
        SplitterInfo* info = nullptr;
        ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
        for (uint32_t i = 0; i < info->m_nOfTracks; ++i) typesSeen |= info->m_ppTrackInfo[i]->m_Type;
    });
    demuxing.join();
    video.join();
    audio.join();

    EXPECT_EQ(typesSeen & MPEG2_TRACK_MPEG2V, uint32_t(MPEG2_TRACK_MPEG2V));
    SplitterInfo* info = nullptr;
    ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
    for (uint32_t track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        const std::vector<Frame>& theirs = reference.at(info->m_ppTrackInfo[track]->m_PID);
        ASSERT_LE(taken[track].size(), theirs.size());
        EXPECT_GE(taken[track].size() + 1, theirs.size());
        for (size_t i = 0; i < taken[track].size(); ++i) {
            EXPECT_TRUE(taken[track][i].bytes == theirs[i].bytes) << i;
            EXPECT_NEAR(taken[track][i].pts, theirs[i].pts, 1e-6) << i;
        }
    }
}
