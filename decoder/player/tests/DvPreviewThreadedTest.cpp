// A generated DV stream pushed through the decoder object plays on the real pipeline: raw DV
// splitter, DV decoder with colour conversion, the preview render on an in-memory surface and the
// sound render over SDL (the dummy driver in tests).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "DecoderContext.h"
#include "DecoderEvent.h"
#include "DvStreamGenerator.h"
#include "MemoryPreviewSurface.h"
#include "PlayerTestValues.h"
#include "PreviewSurface.h"
#include "PushInPortions.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"
#include "SignallingPreviewSurface.h"
#include "Watchdog.h"

namespace player::test {
namespace {

using namespace std::chrono_literals;

// Generates a DV stream of one frame more than the twelve it expects to see, for the 625/50 and
// 525/60 systems, and pushes it in portions through a DecoderContext that plays it. The player
// hands each decoded picture to Collect on its own thread, which records it in the shared FrameLog
// under its mutex and wakes the test thread waiting on the condition variable. The surface is
// registered before Create and unregistered only after the context's scope has ended. The test
// then checks the counters, the order and size of the delivered pictures, the picture on the
// surface and the order of the events.
struct FrameLog {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int64_t> indices;  // guarded by mutex
    std::vector<int32_t> sizes;    // guarded by mutex
};
FrameLog g_Log;

// The callback owns the frame and its Bits and frees both. It notifies after the lock is released
// so the woken waiter can take the mutex at once.
void Collect(ImageBitsFrame* frame) {
    {
        std::lock_guard lock(g_Log.mutex);
        g_Log.indices.push_back(frame->FrameIndex);
        g_Log.sizes.push_back(frame->Size);
    }
    g_Log.cond.notify_all();
    delete[] frame->Bits;
    delete frame;
}

// The width and height are those the preview is sized to. Each delivered picture is width * height
// * 4 bytes, e.g. 720 * 576 * 4 = 1,658,880 for 625/50.
struct DvCase {
    fmt::DvSystem system;
    int32_t width;
    int32_t height;
};

class DvPreview : public ::testing::TestWithParam<DvCase> {};

TEST_P(DvPreview, EveryPictureIsDecodedAndShownOnceInOrder) {
    testsupport::Watchdog watchdog(120s);
    const DvCase c = GetParam();
    constexpr int kFrames = 12;
    // One frame more: the splitter hands a frame on once the next one begins.
    constexpr int kPushed = kFrames + 1;
    constexpr size_t kFramesAPush = 5;  // about 200 ms, as the capture side pushes
    streamgen::DvStreamOptions options;
    options.system = c.system;
    options.frames = kPushed;
    streamgen::DvStreamGenerator generator(options);
    ASSERT_TRUE(generator.valid());
    // The frames lie back to back in one buffer, and each nextFrame call fills its own frameSize
    // slice.
    std::vector<uint8_t> stream(generator.frameSize() * kPushed);
    for (int i = 0; i < kPushed; ++i)
        generator.nextFrame(
            std::span<uint8_t>(stream).subspan(i * generator.frameSize(), generator.frameSize()));
    {
        // g_Log is global and outlives each parameter's run, so it is emptied before the pipeline
        // can call Collect again.
        std::lock_guard lock(g_Log.mutex);
        g_Log.indices.clear();
        g_Log.sizes.clear();
    }

    plat::RecordingWindow notify;
    // The handle is only a key that ties the preview window to the in-memory surface registered
    // for it.
    const auto preview = reinterpret_cast<WindowHandle>(uintptr_t{0x7A12});
    auto surface =
        std::make_shared<testsupport::SignallingPreviewSurface>(plat::Rect{0, 0, c.width, c.height});
    plat::registerPreviewSurface(preview, surface);
    {
        decoder::DecoderContext context(std::make_unique<AVSync>(), plat::systemClock(), false);
        ASSERT_EQ(context.Create(notify.handle(), preview, kEventMessage, nullptr, 0, kSoundRender), 1);
        context.SetImageBitsCallBackFunc(&Collect);
        ASSERT_EQ(context.SetStreamType(DECODER_STREAM_DV, nullptr), 1);
        ASSERT_EQ(context.SetPreviewSize(0, 0, c.width, c.height), 1);
        ASSERT_TRUE(PushInPortions(context, stream, generator.frameSize() * kFramesAPush));
        ASSERT_EQ(context.GetStreamingInit(), 1);
        ASSERT_EQ(context.PlayStream(), 1);
        {
            std::unique_lock lock(g_Log.mutex);
            // With a predicate, wait_for returns false only if fewer than kFrames pictures arrived
            // within 60 s.
            ASSERT_TRUE(g_Log.cond.wait_for(lock, 60s, [] { return g_Log.indices.size() >= kFrames; }));
        }
        // The sync thread shows every decoded picture; the last waits for its time.
        ASSERT_TRUE(surface->waitForPresents(kFrames));
        PlayerStat stat;
        EXPECT_EQ(context.Stop(), 1);
        EXPECT_EQ(context.Destroy(), 1);
        // The counters are read after Destroy, so they hold the totals of the whole run.
        context.Player().GetStat(&stat);
        EXPECT_GE(stat.RenderedFrames, static_cast<uint32_t>(kFrames));
        EXPECT_LE(stat.RenderedFrames, stat.DecodedFrames);
        // At most kPushed = 13 frames can be decoded, and the thirteenth only if the splitter
        // hands it on.
        EXPECT_LE(stat.DecodedFrames, static_cast<uint32_t>(kPushed));
        EXPECT_EQ(stat.SkippedFrames, 0u);
    }
    plat::unregisterPreviewSurface(preview);

    std::lock_guard lock(g_Log.mutex);
    ASSERT_LE(g_Log.indices.size(), static_cast<size_t>(kPushed));
    // Indices must run 0, 1, 2 … with no gap or repeat, which shows each picture came once and in
    // order.
    for (size_t i = 0; i < g_Log.indices.size(); ++i) EXPECT_EQ(g_Log.indices[i], static_cast<int64_t>(i));
    for (int32_t size : g_Log.sizes) EXPECT_EQ(size, c.width * c.height * 4);
    EXPECT_GE(surface->presentCount(), kFrames);
    const plat::MemoryPreviewSurface::Picture shown = surface->lastPicture();
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);

    const std::vector<std::pair<int32_t, int32_t>> events = notify.statuses(kEventMessage);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, DECN_INIT_DONE);
    EXPECT_EQ(events.back().first, DECN_STOPPED);
    auto has = [&](int32_t code) {
        return std::any_of(events.begin(), events.end(), [code](const auto& e) { return e.first == code; });
    };
    EXPECT_TRUE(has(DECN_VIDEO_STARTED));
    EXPECT_TRUE(has(DECN_AUDIO_STARTED));
    EXPECT_FALSE(has(DECN_AUDIO_RENDER_FAILED));
    EXPECT_FALSE(has(DECN_DECODE_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Systems, DvPreview,
                         ::testing::Values(DvCase{fmt::DvSystem::System625_50, 720, 576},
                                           DvCase{fmt::DvSystem::System525_60, 720, 480}),
                         [](const auto& test) {
                             return test.param.system == fmt::DvSystem::System625_50 ? "Dv625_50"
                                                                                     : "Dv525_60";
                         });

}  // namespace
}  // namespace player::test
