// The pre-roll in front of the preview callback: collecting, the start call, a refused start and
// the overflow of a kind with separate audio.
#include <gtest/gtest.h>

#include <vector>

#include "PrerollFeed.h"
#include "PreviewRecorder.h"
#include "SharedTypes.h"

namespace capture::test {
namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// DV's video pre-roll of 3,850,240 bytes is half of the 7,700,480 that the TS, YUV422 and no-type
// rows get. The audio pre-roll is 400,000 bytes for every row.
TEST(PrerollFeedTest, SizesFollowTheStreamType) {
    const struct {
        int32_t type;
        uint32_t video;
    } rows[] = {{STREAM_DV, 3'850'240},
                {STREAM_MPEG2TS, 7'700'480},
                {STREAM_YUV422, 7'700'480},
                {STREAM_MJPEG, 8'000'000},
                {STREAM_NONE, 7'700'480}};
    for (const auto& row : rows) {
        PrerollFeed feed;
        feed.ensureBuffers(row.type);
        EXPECT_EQ(feed.videoCapacity(), row.video) << row.type;
        EXPECT_EQ(feed.audioCapacity(), 400'000u);
        // A later change of the stream type keeps the buffers.
        feed.ensureBuffers(STREAM_MJPEG);
        EXPECT_EQ(feed.videoCapacity(), row.video);
    }
}

TEST(PrerollFeedTest, WithoutAudioTheFullPrerollStartsThePreview) {
    PreviewRecorder recorder;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_DV);
    const uint32_t chunk = 1'000'000;
    // Three 1,000,000-byte chunks fill 3,000,000 of DV's 3,850,240 bytes, so each one is only
    // collected.
    for (uint8_t i = 1; i <= 3; ++i) feed.feed(recorder.function(), bytes(chunk, i), {}, false);
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(feed.videoFill(), 3 * chunk);

    feed.feed(recorder.function(), bytes(chunk, 4), {}, false);  // would not fit: start
    // 3,000,000 + 1,000,000 passes 3,850,240. The first call carries the collected pre-roll with
    // start set and null audio, and the fourth chunk follows as a plain call.
    auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].start, 1);
    EXPECT_EQ(calls[0].video.size(), 3 * chunk);
    EXPECT_EQ(calls[0].video.front(), 1);
    EXPECT_EQ(calls[0].video.back(), 3);
    EXPECT_TRUE(calls[0].audioNull);
    EXPECT_EQ(calls[1].start, 0);
    EXPECT_EQ(calls[1].video, bytes(chunk, 4));
    EXPECT_TRUE(feed.started());

    // Once the preview has started, each feed goes straight to the callback.
    feed.feed(recorder.function(), bytes(10, 5), {}, false);
    calls = recorder.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].video, bytes(10, 5));
}

TEST(PrerollFeedTest, RefusedStartDropsThePrerollAndCollectsAgain) {
    PreviewRecorder recorder;
    recorder.acceptStart = 0;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_DV);
    const uint32_t chunk = 2'000'000;
    // The first 2,000,000 bytes fit. The next chunk would make 4,000,000, past DV's capacity, so
    // the start call is made and refused.
    feed.feed(recorder.function(), bytes(chunk, 1), {}, false);
    feed.feed(recorder.function(), bytes(chunk, 2), {}, false);  // start refused
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_FALSE(feed.started());
    EXPECT_EQ(feed.videoFill(), 0u);  // this poll's bytes went too

    // With starts accepted again, collecting begins from empty: the third chunk is the new
    // pre-roll and the fourth triggers its start.
    recorder.acceptStart = 1;
    recorder.clear();
    feed.feed(recorder.function(), bytes(chunk, 3), {}, false);
    feed.feed(recorder.function(), bytes(chunk, 4), {}, false);
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].video, bytes(chunk, 3));
    EXPECT_EQ(calls[1].video, bytes(chunk, 4));
}

TEST(PrerollFeedTest, WithAudioTheAudioPrerollGatesTheStart) {
    PreviewRecorder recorder;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_YUV422);
    // Three polls bring 300,000 audio bytes, below the 400,000 audio capacity. Their 300,000 video
    // bytes are far below YUV422's 7,700,480.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(feed.feed(recorder.function(), bytes(100'000, 1), bytes(100'000, 2), true),
                  PrerollFeed::Result::Fed);
    EXPECT_TRUE(recorder.calls().empty());
    feed.feed(recorder.function(), bytes(100'000, 3), bytes(100'000, 4), true);  // audio full
    // 300,000 + 100,000 reaches 400,000 exactly, and that already starts the preview. The start
    // call holds three polls of each stream, and the fourth poll's bytes follow alone.
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].start, 1);
    EXPECT_EQ(calls[0].video.size(), 300'000u);
    EXPECT_EQ(calls[0].audioLength, 300'000);
    EXPECT_EQ(calls[1].start, 0);
    EXPECT_EQ(calls[1].audioLength, 100'000);
}

TEST(PrerollFeedTest, WithAudioARefusalEmptiesBothPrerolls) {
    PreviewRecorder recorder;
    recorder.acceptStart = 0;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_MJPEG);
    // 399,000 audio bytes stay one byte short of the capacity. The next 1,000 reach it and trigger
    // the start.
    feed.feed(recorder.function(), bytes(1000, 1), bytes(399'000, 2), true);
    feed.feed(recorder.function(), bytes(1000, 1), bytes(1000, 2), true);  // start refused
    EXPECT_EQ(recorder.calls().size(), 1u);
    // The refusal empties video and audio alike, not only the audio that triggered the start.
    EXPECT_EQ(feed.videoFill(), 0u);
    EXPECT_EQ(feed.audioFill(), 0u);
}

TEST(PrerollFeedTest, VideoOverflowBeforeTheStartIsReported) {
    PreviewRecorder recorder;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_MJPEG);
    // MJPEG's video capacity is 8,000,000. The first 4,000,000 fit; the second brings video to
    // 8,000,000 while audio holds only 20 bytes. The feed then reports Overflow instead of
    // starting, empties the video pre-roll and makes no call.
    EXPECT_EQ(feed.feed(recorder.function(), bytes(4'000'000, 1), bytes(10, 2), true),
              PrerollFeed::Result::Fed);
    EXPECT_EQ(feed.feed(recorder.function(), bytes(4'000'000, 1), bytes(10, 2), true),
              PrerollFeed::Result::Overflow);
    EXPECT_EQ(feed.videoFill(), 0u);
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(PrerollFeedTest, RestartFromAnotherThreadTakesEffectAtTheNextFeed) {
    PreviewRecorder recorder;
    PrerollFeed feed;
    feed.ensureBuffers(STREAM_DV);
    feed.feed(recorder.function(), bytes(3'000'000, 1), {}, false);
    feed.feed(recorder.function(), bytes(1'000'000, 2), {}, false);
    ASSERT_TRUE(feed.started());
    // After restart(), the next feed collects again: its 1,000 bytes become a new pre-roll and the
    // callback is not called.
    feed.restart();
    recorder.clear();
    feed.feed(recorder.function(), bytes(1000, 3), {}, false);
    EXPECT_TRUE(recorder.calls().empty());  // collecting a new pre-roll
    EXPECT_FALSE(feed.started());
    EXPECT_EQ(feed.videoFill(), 1000u);
}

TEST(PrerollFeedTest, FreedBuffersFeedNothing) {
    PreviewRecorder recorder;
    PrerollFeed feed;
    // With no ensureBuffers call, the feed still answers Fed, yet the callback sees nothing.
    EXPECT_EQ(feed.feed(recorder.function(), bytes(10, 1), bytes(10, 1), true), PrerollFeed::Result::Fed);
    EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace capture::test
