// The device render drawn from two threads at once: the sync/render thread plays frames while an
// API thread switches blue back and asks for screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "DXVideoRender.h"
#include "MemoryPreviewSurface.h"
#include "Subprocess.h"
#include "VideoRenderSteps.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

TEST(DXVideoRenderThreaded, BlueBackAndScreenshotsFromAnotherThreadWhileFramesPlay) {
    // The watchdog bounds the test to 120 seconds should the two threads deadlock.
    testsupport::Watchdog watchdog(120s);
    const auto window = reinterpret_cast<WindowHandle>(uintptr_t{0x7A12});
    auto surface = std::make_shared<plat::MemoryPreviewSurface>(plat::Rect{0, 0, 160, 90});
    plat::registerPreviewSurface(window, surface);
    const std::string shot = ::testing::TempDir() + "dx-threaded-" + std::to_string(::getpid()) + ".bmp";
    const std::u16string shot16(shot.begin(), shot.end());
    {
        DXVideoRender render;
        DXVideoRenderParams params;
        params.color_format = RGB32;
        params.width = 64;
        params.height = 48;
        params.disp = params.range = {0, 0, 160, 90};
        params.m_hWnd = window;
        ASSERT_EQ(render.Init(&params), UMC_OK);

        std::atomic<bool> playing{true};
        std::thread api([&] {
            // The API thread alternates blue back on and off, asking for a screenshot before each
            // switch, until the frames are done; it then leaves blue back off.
            for (int i = 0; playing; ++i) {
                render.ScreenShot(shot16.c_str());
                render.SetBlueBack(i % 2 == 0);
            }
            render.SetBlueBack(false);
        });
        constexpr int kFrames = 40;
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(test::Play(render, i, [](VideoData& picture) {
                // Only the first 64 words of plane 0, the top row at this width, are set; the test
                // is about the two threads, not the content.
                std::fill_n(reinterpret_cast<uint32_t*>(picture.GetPlanePointer(0)), 64, 0x00FFFFFFu);
            }));
        playing = false;
        api.join();
        // Each of the 40 frames presents at least once, and blue back switches can add more
        // presents.
        EXPECT_GE(surface->presentCount(), kFrames);
    }
    plat::unregisterPreviewSurface(window);
    const std::string probe = testsupport::shellOutput(
        "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + shot + "'");
    // The shot is at the 64x48 video size, not the 160x90 window.
    EXPECT_EQ(probe, "64,48\n");
    std::filesystem::remove(shot);
}

}  // namespace
}  // namespace UMC
