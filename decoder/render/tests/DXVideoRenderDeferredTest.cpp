// Pictures that wait in the decoder's planes: a screenshot and a draw at the video's own size hold
// exactly what the colour conversion makes of the picture, a preview at another size is scaled from
// the planes to what a scaled converted picture shows, and a buffer written again shows its pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ColorSpaceConversion.h"
#include "DXVideoRender.h"
#include "DecodedPictureFixture.h"
#include "MemoryPreviewSurface.h"
#include "NullVideoRender.h"
#include "Subprocess.h"
#include "VideoRenderSteps.h"

namespace UMC {
namespace {

using testsupport::DecodedPicture;

// Smooth in both directions, with chroma that moves, so that scaling errors stay small while a
// shifted, flipped or wrongly weighted picture shows.
uint8_t Gradient(int32_t plane, int32_t x, int32_t y) {
    // For the 720x480 pictures every plane stays inside a byte: plane 0 runs from 30 at the
    // top-left to 30 + 719/16 + 479/8 = 133 at the bottom-right, plane 1 from 90 to 149 and plane
    // 2 from 170 down to 126, so the mask never changes a value here.
    const int32_t value = plane == 0 ? 30 + x / 16 + y / 8 : plane == 1 ? 90 + y / 8 : 170 - x / 16;
    return static_cast<uint8_t>(value & 0xFF);
}

// What the colour conversion makes of the picture at its own size: RGB32 rows packed, X = 0.
std::vector<uint32_t> Converted(const VideoData& decoded, int32_t hint) {
    const int32_t w = decoded.GetWidth(), h = decoded.GetHeight();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    VideoData rgb;
    // With a pitch of w * 4 the result compares index by index with a packed preview or a decoded
    // screenshot; a failed Init, SetSurface or conversion is reported, but the vector is still
    // returned.
    EXPECT_EQ(rgb.Init(w, h, RGB32), UMC_OK);
    EXPECT_EQ(rgb.SetSurface(reinterpret_cast<uint8_t*>(pixels.data()), static_cast<size_t>(w) * 4), UMC_OK);
    VideoData in = decoded;
    ColorSpaceConversion conversion;
    EXPECT_EQ(conversion.GetFrame(&in, &rgb, hint), UMC_OK);
    return pixels;
}

class DXVideoRenderDeferred : public ::testing::Test {
protected:
    // Every render in these tests is given m_Window, and Init finds its surface through this
    // registration; TearDown removes it so that the next test registers anew.
    void SetUp() override { plat::registerPreviewSurface(m_Window, m_Surface); }
    void TearDown() override {
        plat::unregisterPreviewSurface(m_Window);
        // A test that took no screenshot leaves no file, and remove then just returns false.
        std::filesystem::remove(m_Shot);
    }

    Status InitRender(DXVideoRender& render, int32_t width, int32_t height, plat::Rect window) {
        // The surface takes the window's size, and disp and range cover it from the origin, so a
        // window equal to the video size draws without scaling and any other size makes the render
        // scale.
        m_Surface->setRect(window);
        DXVideoRenderParams params;
        params.color_format = RGB32;
        params.width = width;
        params.height = height;
        params.disp = params.range = {0, 0, static_cast<int16_t>(window.width()),
                                      static_cast<int16_t>(window.height())};
        params.m_hWnd = m_Window;
        return render.Init(&params);
    }

    // Lends a buffer, has the picture wait in it, and has it drawn.
    static ::testing::AssertionResult PlayDeferred(VideoRender& render, const VideoData& decoded,
                                                   int32_t hint, double time) {
        VideoData lent;
        if (Status s = render.LockInputBuffer(&lent); s != UMC_OK)
            return ::testing::AssertionFailure() << "lock: " << s;
        // The order follows the render: DeferConversion needs a lent buffer, since it is refused
        // before LockInputBuffer, and the frame is queued only at UnLockInputBuffer.
        if (Status s = render.DeferConversion(decoded, hint); s != UMC_OK)
            return ::testing::AssertionFailure() << "defer: " << s;
        lent.SetTime(time);
        if (Status s = render.UnLockInputBuffer(&lent); s != UMC_OK)
            return ::testing::AssertionFailure() << "unlock: " << s;
        // taken starts at -1, so a call that leaves it unset fails; the exact compare holds
        // because the time handed in is the one expected back.
        double taken = -1;
        if (Status s = render.GetRenderFrame(&taken); s != UMC_OK || taken != time)
            return ::testing::AssertionFailure() << "take: " << s;
        if (Status s = render.RenderFrame(); s != UMC_OK)
            return ::testing::AssertionFailure() << "draw: " << s;
        return ::testing::AssertionSuccess();
    }

    std::vector<uint32_t> ScreenshotPixels(int32_t width, int32_t height) {
        // ffmpeg decodes the BMP to bgr0 on stdout; on a little-endian host each pixel then reads
        // as 0x00RRGGBB, the layout of the RGB32 words it is compared with.
        const std::string decoded =
            testsupport::shellOutput("ffmpeg -v error -i '" + m_Shot + "' -f rawvideo -pix_fmt bgr0 -");
        std::vector<uint32_t> pixels(decoded.size() / 4);
        std::memcpy(pixels.data(), decoded.data(), pixels.size() * 4);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height);
        // The fourth byte is cleared so that only the three colour channels take part in the
        // compare.
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }

    std::u16string ShotPath() const { return std::u16string(m_Shot.begin(), m_Shot.end()); }

    WindowHandle m_Window = reinterpret_cast<WindowHandle>(uintptr_t{0x7A12});
    std::shared_ptr<plat::MemoryPreviewSurface> m_Surface =
        std::make_shared<plat::MemoryPreviewSurface>(plat::Rect{0, 0, 640, 360});
    // The process id in the name keeps test processes that run at once from sharing one file.
    std::string m_Shot = ::testing::TempDir() + "dx-deferred-" + std::to_string(::getpid()) + ".bmp";
};

struct DeferredCase {
    const char* name;
    ColorFormat format;
    int32_t hint;
};

class DXVideoRenderDeferredFormats : public DXVideoRenderDeferred,
                                     public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DXVideoRenderDeferredFormats, ScreenshotAndOwnSizeDrawHoldExactlyTheConvertedPicture) {
    const DeferredCase c = GetParam();
    constexpr int32_t kWidth = 720, kHeight = 480;
    const DecodedPicture picture(kWidth, kHeight, c.format, Gradient);
    const std::vector<uint32_t> expected = Converted(picture.video, c.hint);

    DXVideoRender render;
    // Window and video are both 720x480, so nothing is scaled and every pixel must match exactly.
    ASSERT_EQ(InitRender(render, kWidth, kHeight, {0, 0, kWidth, kHeight}), UMC_OK);
    // The screenshot is asked for before anything is drawn, so the deferred draw that follows has
    // to serve it with the same picture.
    ASSERT_EQ(render.ScreenShot(ShotPath().c_str()), UMC_OK);
    ASSERT_TRUE(PlayDeferred(render, picture.video, c.hint, 0.0));

    const plat::MemoryPreviewSurface::Picture shown = m_Surface->lastPicture();
    ASSERT_EQ(shown.pixels.size(), expected.size());
    // The preview's fourth byte is masked off, since the expected pixels carry X = 0.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(shown.pixels[i] & 0xFFFFFF, expected[i]) << "pixel " << i;
    EXPECT_EQ(ScreenshotPixels(kWidth, kHeight), expected);
}

TEST_P(DXVideoRenderDeferredFormats, APreviewAtAnotherSizeShowsWhatTheScaledConvertedPictureShows) {
    const DeferredCase c = GetParam();
    constexpr int32_t kWidth = 720, kHeight = 480;
    const DecodedPicture picture(kWidth, kHeight, c.format, Gradient);
    const std::vector<uint32_t> converted = Converted(picture.video, c.hint);

    // The same picture converted first, then scaled by the sprite: how it was drawn before.
    DXVideoRender before;
    // The reference render scales 720x480 into 388x292, factors of about 0.539 and 0.608, so the
    // aspect changes and both directions are scaled differently.
    ASSERT_EQ(InitRender(before, kWidth, kHeight, {0, 0, 388, 292}), UMC_OK);
    ASSERT_TRUE(test::Play(before, 0.0, [&](VideoData& lent) {
        // Rows are copied at the lent buffer's own pitch, which can be wider than the 2880 bytes
        // of a packed row.
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(lent.GetPlanePointer(0) + y * lent.GetPlanePitch(0), &converted[y * kWidth],
                        kWidth * 4);
    }));
    // The reference is taken now, since the next render's draw on the same surface replaces
    // lastPicture.
    const plat::MemoryPreviewSurface::Picture reference = m_Surface->lastPicture();
    before.Close();

    DXVideoRender render;
    ASSERT_EQ(InitRender(render, kWidth, kHeight, {0, 0, 388, 292}), UMC_OK);
    ASSERT_TRUE(PlayDeferred(render, picture.video, c.hint, 0.0));
    const plat::MemoryPreviewSurface::Picture shown = m_Surface->lastPicture();
    ASSERT_EQ(shown.width, 388);
    ASSERT_EQ(shown.height, 292);
    ASSERT_EQ(shown.pixels.size(), reference.pixels.size());
    // Scaling from the planes need not round the way scaling the converted picture does, so each
    // of the blue, green and red bytes may differ by up to 4; the fourth byte is skipped.
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            ASSERT_NEAR(shown.pixels[i] >> shift & 0xFF, reference.pixels[i] >> shift & 0xFF, 4)
                << "pixel " << i % 388 << "," << i / 388 << " channel " << shift / 8;

    // A screenshot asked for later, served by a redraw, is still the exact picture.
    ASSERT_EQ(render.ScreenShot(ShotPath().c_str()), UMC_OK);
    ASSERT_EQ(render.ShowLastFrame(), UMC_OK);
    EXPECT_EQ(ScreenshotPixels(kWidth, kHeight), converted);
}

// The cases cover planar 4:2:0, 4:1:1 and 4:2:2 and packed YUY2, each with its own matrix hint;
// the lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Kinds, DXVideoRenderDeferredFormats,
                         ::testing::Values(DeferredCase{"Mpeg2Bt709", YUV420, kMatrixBT709},
                                           DeferredCase{"HdvStudio709", YUV420, kMatrixBT709Studio},
                                           DeferredCase{"Dv411", YUV411, kMatrixBT601},
                                           DeferredCase{"Jpeg422FullRange", YUV422, kMatrixBT601Full},
                                           DeferredCase{"PackedYuy2", YUY2, kMatrixUnspecified}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DXVideoRenderDeferred, ABufferWrittenAgainShowsItsNewPixelsNotTheWaitingPicture) {
    constexpr int32_t kWidth = 64, kHeight = 48;
    const DecodedPicture picture(kWidth, kHeight, YUV420, Gradient);
    DXVideoRender render;
    ASSERT_EQ(InitRender(render, kWidth, kHeight, {0, 0, 32, 24}), UMC_OK);
    // Every buffer of the ring gets one waiting picture, with times 0 to buffers - 1, so that each
    // matches its GetRenderFrame check.
    const int32_t buffers = render.GetBufferCount();
    for (int32_t i = 0; i < buffers; ++i) ASSERT_TRUE(PlayDeferred(render, picture.video, kMatrixBT709, i));
    // The ring is back at the first buffer, which held a waiting picture.
    const uint32_t colour = 0x00204080;
    // Time `buffers` follows on from the last deferred picture; this one is written in RGB
    // straight into the lent buffer and never deferred.
    ASSERT_TRUE(test::Play(render, buffers, [&](VideoData& lent) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                std::memcpy(lent.GetPlanePointer(0) + y * lent.GetPlanePitch(0) + x * 4, &colour, 4);
    }));
    // Any pixel left from the waiting picture would show here, since the written colour fills
    // every pixel of the buffer.
    for (uint32_t pixel : m_Surface->lastPicture().pixels) ASSERT_EQ(pixel & 0xFFFFFF, colour);
    ASSERT_EQ(render.ScreenShot(ShotPath().c_str()), UMC_OK);
    ASSERT_EQ(render.ShowLastFrame(), UMC_OK);
    EXPECT_EQ(ScreenshotPixels(kWidth, kHeight), std::vector<uint32_t>(kWidth * kHeight, colour));
}

TEST_F(DXVideoRenderDeferred, PicturesThatCannotWaitAreLeftToTheConversion) {
    constexpr int32_t kWidth = 64, kHeight = 48;
    DXVideoRender render;
    ASSERT_EQ(InitRender(render, kWidth, kHeight, {0, 0, 32, 24}), UMC_OK);
    const DecodedPicture kept(kWidth, kHeight, YUV420, Gradient);
    EXPECT_EQ(render.DeferConversion(kept.video, kMatrixBT709), UMC_ERR_NOT_INITIALIZED);  // nothing lent

    VideoData lent;
    ASSERT_EQ(render.LockInputBuffer(&lent), UMC_OK);
    const DecodedPicture borrowed(kWidth, kHeight, YUV420, Gradient, false);  // nobody keeps it alive
    // Only the height differs, by two lines, from the 64x48 the render was set up for.
    const DecodedPicture otherSize(kWidth, kHeight + 2, YUV420, Gradient);
    const DecodedPicture yv12(kWidth, kHeight, YV12, Gradient);
    const DecodedPicture rgb(kWidth, kHeight, RGB32, Gradient);
    // Each refusal leaves the lent buffer usable, because the picture that can wait is still
    // accepted after all four.
    for (const DecodedPicture* refused : {&borrowed, &otherSize, &yv12, &rgb})
        EXPECT_EQ(render.DeferConversion(refused->video, kMatrixBT709), UMC_ERR_UNSUPPORTED);
    EXPECT_EQ(render.DeferConversion(kept.video, kMatrixBT709), UMC_OK);
    ASSERT_EQ(render.UnLockInputBuffer(&lent), UMC_OK);

    NULLVideoRender memoryRender;  // frames in system memory: always written
    VideoRenderParams params;
    params.color_format = RGB32;
    params.width = kWidth;
    params.height = kHeight;
    params.disp = params.range = {0, 0, kWidth, kHeight};
    ASSERT_EQ(memoryRender.Init(&params), UMC_OK);
    ASSERT_EQ(memoryRender.LockInputBuffer(&lent), UMC_OK);
    // This render refuses a waiting picture even while a buffer is lent.
    EXPECT_EQ(memoryRender.DeferConversion(kept.video, kMatrixBT709), UMC_ERR_UNSUPPORTED);
    ASSERT_EQ(memoryRender.UnLockInputBuffer(&lent), UMC_OK);
}

}  // namespace
}  // namespace UMC
