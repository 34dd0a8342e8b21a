// A pushed MPEG-2 stream that stops: its last pictures (the one the demuxer was still gathering and
// those the decoder holds back for reordering) come out once the source has gone quiet, not when the
// player's blue back would drain them. The player's clock stands still here, so blue back never
// comes: every picture must arrive without it, and those of the stream pushed again after the quiet.
// The demuxer's clock runs only once a round's last portion was pushed, so however long the pushing
// thread is held up, the source never goes quiet in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "AVSync.h"
#include "DecoderContext.h"
#include "FakeClock.h"
#include "FfmpegLavfiRecording.h"
#include "PipelineFactories.h"
#include "PlayerFactories.h"
#include "PlayerTestValues.h"
#include "PushInPortions.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"
#include "SignallingPreviewSurface.h"
#include "Splitter.h"
#include "ThreadedDemuxer.h"
#include "Watchdog.h"

namespace player::test {
namespace {

using namespace std::chrono_literals;

std::mutex g_PicturesMutex;
std::condition_variable g_PictureCame;
int g_Pictures = 0;  // guarded by g_PicturesMutex

void CountPicture(ImageBitsFrame* frame) {
    delete[] frame->Bits;
    delete frame;
    {
        std::lock_guard lock(g_PicturesMutex);
        ++g_Pictures;
    }
    g_PictureCame.notify_all();
}

struct StoppedStreamCase {
    const char* name;
    const char* format;  // ffmpeg's muxer
};

void PrintTo(const StoppedStreamCase& c, std::ostream* os) { *os << c.name; }

// The player's factories with the demuxer of a pushed MPEG-2 stream on the test's clock: the source
// goes quiet only when the test lets that clock run, never because the pushing thread was held up.
class DemuxerOnItsOwnClock : public PlayerFactories {
public:
    explicit DemuxerOnItsOwnClock(const plat::Clock& clock) : m_Clock(clock) {}

    UMC::Status CreateSplitter(int32_t systemType, UMC::DataReader* reader, uint32_t flags,
                               UMC::StreamDescription* description, const void* data, int32_t length,
                               const void* pcm, int32_t pcmLength, bool live, uint32_t videoPid,
                               uint32_t audioPid, UMC::Splitter** splitter,
                               UMC::StructureChange* structureChanged) override {
        if (systemType != UMC::MPEG_SYSTEM_STREAM)
            return PlayerFactories::CreateSplitter(systemType, reader, flags, description, data, length, pcm,
                                                   pcmLength, live, videoPid, audioPid, splitter,
                                                   structureChanged);
        return UMC::CreateSplitter(std::make_unique<UMC::ThreadedDemuxer>(m_Clock), systemType, reader, flags,
                                   description, data, length, pcm, pcmLength, live, videoPid, audioPid,
                                   splitter, structureChanged);
    }

private:
    const plat::Clock& m_Clock;
};

class StoppedStream : public ::testing::TestWithParam<StoppedStreamCase> {};

TEST_P(StoppedStream, ShowsItsLastPicturesWithoutWaitingForBlueBackAndThenPlaysOn) {
    testsupport::Watchdog watchdog(120s);
    const StoppedStreamCase c = GetParam();
    // One second at 25 pictures a second, with B pictures: the decoder holds one back for reordering.
    constexpr int kPictures = 25;
    const std::string path = ::testing::TempDir() + "stopped_stream_" + c.name + ".mpg";
    testsupport::FfmpegLavfiRecording recording;
    recording.options = {"-bf", "2", "-g", "12"};
    recording.format = c.format;
    ASSERT_EQ(testsupport::makeFfmpegLavfiRecording(recording, path), 0);
    std::vector<uint8_t> stream;
    {
        std::ifstream in(path, std::ios::binary);
        stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    ASSERT_FALSE(stream.empty());
    {
        std::lock_guard lock(g_PicturesMutex);
        g_Pictures = 0;
    }

    plat::RecordingWindow notify;
    const auto preview = reinterpret_cast<WindowHandle>(uintptr_t{0x7A15});
    auto surface = std::make_shared<testsupport::SignallingPreviewSurface>(plat::Rect{0, 0, 352, 288});
    plat::registerPreviewSurface(preview, surface);
    {
        plat::FakeClock clock, demuxerClock;
        decoder::DecoderContext context(
            std::make_unique<AVSync>(std::make_unique<DemuxerOnItsOwnClock>(demuxerClock), clock), clock,
            false);
        ASSERT_EQ(context.Create(notify.handle(), preview, kEventMessage, nullptr, 0, kSoundRender), 1);
        ASSERT_EQ(context.SetStreamType(DECODER_STREAM_MPEG2TS, nullptr), 1);
        context.SetImageBitsCallBackFunc(CountPicture);
        // Each picture is shown as it comes: the sync thread needs no clock that moves.
        ASSERT_EQ(context.SetVSMode(1), 1);
        ASSERT_TRUE(PushInPortions(context, stream, 188 * 64));
        ASSERT_EQ(context.GetStreamingInit(), 1);
        ASSERT_EQ(context.PlayStream(), 1);
        // Called after the last push of a round: from then on the source is quiet, and its time
        // passes a tenth of the quiet at a time until the pictures came.
        const auto awaitPictures = [&demuxerClock](int n) {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            std::unique_lock lock(g_PicturesMutex);
            while (!g_PictureCame.wait_for(lock, 10ms, [n] { return g_Pictures >= n; }) &&
                   std::chrono::steady_clock::now() < deadline)
                demuxerClock.advanceMs(UMC::ThreadedDemuxer::kLiveQuietMs / 10);
            EXPECT_GE(g_Pictures, n) << g_Pictures << " of " << n << " pictures";
        };
        awaitPictures(kPictures);
        EXPECT_EQ(context.GetBlueBack(), 0);
        // The source comes back after its quiet (the tape plays again): the decoder, drained at
        // the quiet, takes the new pictures afresh.
        ASSERT_TRUE(PushInPortions(context, stream, 188 * 64));
        awaitPictures(2 * kPictures);
        EXPECT_EQ(context.Stop(), 1);
        EXPECT_EQ(context.Destroy(), 1);
    }
    plat::unregisterPreviewSurface(preview);
    std::lock_guard lock(g_PicturesMutex);
    EXPECT_EQ(g_Pictures, 2 * kPictures);
}

INSTANTIATE_TEST_SUITE_P(Streams, StoppedStream,
                         ::testing::Values(StoppedStreamCase{"Transport", "mpegts"},
                                           StoppedStreamCase{"Program", "vob"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace player::test
