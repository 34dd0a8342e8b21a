// The render on the software video device: frames written straight into textures with their own
// pitch, drawn scaled to the window's preview surface, blue back and hidden surface black, and
// screenshots as BMP files of the frame at the video's size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "DXVideoRender.h"
#include "MemoryPreviewSurface.h"
#include "Subprocess.h"
#include "VideoRenderSteps.h"

namespace UMC {
namespace {

// A gradient, so that a shifted, flipped or rescaled copy shows.
uint32_t PatternAt(int32_t x, int32_t y) { return 0x40u << 16 | (y & 0xFF) << 8 | (x & 0xFF); }

class DXVideoRenderTest : public ::testing::Test {
protected:
    void SetUp() override { plat::registerPreviewSurface(m_Window, m_Surface); }
    void TearDown() override {
        plat::unregisterPreviewSurface(m_Window);
        std::filesystem::remove(m_Shot);
    }

    // disp and range always cover the 640x360 surface whatever the video size, so every picture is
    // scaled to the whole surface.
    Status InitRender(DXVideoRender& render, int32_t width, int32_t height) {
        DXVideoRenderParams params;
        params.color_format = RGB32;
        params.width = width;
        params.height = height;
        params.disp = params.range = {0, 0, 640, 360};
        params.m_hWnd = m_Window;
        return render.Init(&params);
    }

    // Writes the pattern (or one colour) into the next buffer and has it drawn.
    static ::testing::AssertionResult PlayFrame(DXVideoRender& render, double time,
                                                const uint32_t* colour = nullptr) {
        // Each pixel is written at the lent buffer's pitch, leaving row padding untouched; with no
        // colour the gradient is written, PatternAt(3, 2) giving 0x400203.
        return test::Play(render, time, [colour](VideoData& picture) {
            for (int32_t y = 0; y < picture.GetHeight(); ++y)
                for (int32_t x = 0; x < picture.GetWidth(); ++x) {
                    const uint32_t pixel = colour ? *colour : PatternAt(x, y);
                    std::memcpy(picture.GetPlanePointer(0) + y * picture.GetPlanePitch(0) + x * 4, &pixel, 4);
                }
        });
    }

    // Only the three colour bytes are checked, and an empty picture counts as not black, so a
    // missing present cannot pass.
    static bool AllBlack(const plat::MemoryPreviewSurface::Picture& picture) {
        for (uint32_t pixel : picture.pixels)
            if ((pixel & 0xFFFFFF) != 0) return false;
        return !picture.pixels.empty();
    }

    WindowHandle m_Window = reinterpret_cast<WindowHandle>(uintptr_t{0x7A11});
    std::shared_ptr<plat::MemoryPreviewSurface> m_Surface =
        std::make_shared<plat::MemoryPreviewSurface>(plat::Rect{0, 0, 640, 360});
    std::string m_Shot = ::testing::TempDir() + "dx-render-" + std::to_string(::getpid()) + ".bmp";
};

TEST_F(DXVideoRenderTest, FailsWithoutAPreviewSurfaceOrItsParameters) {
    DXVideoRender render;
    VideoRenderParams notDX;
    // A plain VideoRenderParams, not DXVideoRenderParams, is refused as a null pointer.
    EXPECT_EQ(render.Init(&notDX), UMC_ERR_NULL_PTR);
    // Without a surface registered for the window, Init fails even with valid parameters.
    plat::unregisterPreviewSurface(m_Window);
    EXPECT_EQ(InitRender(render, 720, 480), UMC_ERR_FAILED);
}

TEST_F(DXVideoRenderTest, LockReportsTheTexturesOwnPitch) {
    DXVideoRender render;
    ASSERT_EQ(InitRender(render, 100, 50), UMC_OK);
    EXPECT_EQ(render.GetBufferCount(), 8);
    EXPECT_EQ(render.GetWindow(), m_Window);
    VideoData picture;
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    EXPECT_EQ(picture.GetPlanePitch(0), 448u);  // 400 bytes of pixels, rows on 64 bytes
    ASSERT_EQ(render.UnLockInputBuffer(&picture), UMC_OK);
}

TEST_F(DXVideoRenderTest, VideoFillsTheWindowWhateverItsAspect) {
    DXVideoRender render;
    // 720x480 into 640x360 scales by about 0.889 across and 0.75 down, so keeping the aspect would
    // leave bars; every pixel within 6 of the colour in total shows that the video covers the
    // whole surface.
    ASSERT_EQ(InitRender(render, 720, 480), UMC_OK);
    const uint32_t colour = 0x00336699;
    ASSERT_TRUE(PlayFrame(render, 0.0, &colour));
    ASSERT_EQ(m_Surface->presentCount(), 1);
    const plat::MemoryPreviewSurface::Picture picture = m_Surface->lastPicture();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 360);
    for (uint32_t pixel : picture.pixels) {
        const int blue = pixel & 0xFF, green = pixel >> 8 & 0xFF, red = pixel >> 16 & 0xFF;
        ASSERT_LE(std::abs(blue - 0x99) + std::abs(green - 0x66) + std::abs(red - 0x33), 6)
            << std::hex << pixel;
    }
}

TEST_F(DXVideoRenderTest, BlueBackIsBlackWhileTheScreenshotHoldsTheLastFrame) {
    DXVideoRender render;
    ASSERT_EQ(InitRender(render, 720, 480), UMC_OK);
    ASSERT_TRUE(PlayFrame(render, 0.0));
    EXPECT_FALSE(AllBlack(m_Surface->lastPicture()));

    // After SetBlueBack the request is no longer pending, yet the file holds the last frame, not
    // the black picture.
    ASSERT_EQ(render.ScreenShot(std::u16string(m_Shot.begin(), m_Shot.end()).c_str()), UMC_OK);
    ASSERT_EQ(render.SetBlueBack(true), UMC_OK);
    // Blue back presents at once: a second picture, all black.
    EXPECT_EQ(m_Surface->presentCount(), 2);
    EXPECT_TRUE(AllBlack(m_Surface->lastPicture()));
    EXPECT_FALSE(render.GetDriver().screenshot.IsPending());
    // While blue back is on, redrawing the last frame still shows black.
    EXPECT_EQ(render.ShowLastFrame(), UMC_OK);
    EXPECT_TRUE(AllBlack(m_Surface->lastPicture()));

    const std::string probe = testsupport::shellOutput(
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + m_Shot + "'");
    // The BMP has the video's 720x480 size, not the window's 640x360, and each pixel equals the
    // unscaled pattern.
    EXPECT_EQ(probe, "bmp,720,480\n");
    const std::string decoded =
        testsupport::shellOutput("ffmpeg -v error -i '" + m_Shot + "' -f rawvideo -pix_fmt bgr0 -");
    ASSERT_EQ(decoded.size(), 720u * 480u * 4u);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 720; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, decoded.data() + (y * 720 + x) * 4, 4);
            ASSERT_EQ(pixel & 0xFFFFFF, PatternAt(x, y)) << x << "," << y;
        }

    ASSERT_EQ(render.SetBlueBack(false), UMC_OK);
    // Once blue back is off, the next frame shows again.
    ASSERT_TRUE(PlayFrame(render, 0.04));
    EXPECT_FALSE(AllBlack(m_Surface->lastPicture()));
}

TEST_F(DXVideoRenderTest, HiddenSurfaceShowsTheBackgroundAndStillServesAScreenshot) {
    DXVideoRender render;
    ASSERT_EQ(InitRender(render, 64, 48), UMC_OK);
    // With the surface hidden a frame is presented as black, yet the screenshot asked for before
    // it is still written.
    render.HideSurface();
    ASSERT_EQ(render.ScreenShot(std::u16string(m_Shot.begin(), m_Shot.end()).c_str()), UMC_OK);
    ASSERT_TRUE(PlayFrame(render, 0.0));
    EXPECT_TRUE(AllBlack(m_Surface->lastPicture()));
    EXPECT_TRUE(std::filesystem::exists(m_Shot));
    // The count taken before the redraw lets the check below show that nothing at all was
    // presented.
    const int presents = m_Surface->presentCount();
    EXPECT_EQ(render.ShowLastFrame(), UMC_OK);  // hidden: nothing redrawn
    EXPECT_EQ(m_Surface->presentCount(), presents);
}

}  // namespace
}  // namespace UMC
