// The player's conversion stage in front of the preview render: while deferring is allowed a
// decoded picture waits in its planes in the lent buffer (nothing is written into it), and a
// screenshot of it holds what the conversion makes; while it is not (someone reads the pixels right
// after decoding) the picture is converted into the buffer at once, as before.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ColorSpaceConversion.h"
#include "DXVideoRender.h"
#include "DecodedPictureFixture.h"
#include "FakeClock.h"
#include "MemoryPreviewSurface.h"
#include "Subprocess.h"
#include "TimedColorConverter.h"

namespace {

constexpr int32_t kWidth = 96, kHeight = 64;

uint8_t Pattern(int32_t plane, int32_t x, int32_t y) { return static_cast<uint8_t>(60 + plane * 40 + x + y); }

class TimedColorConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::registerPreviewSurface(m_Window, m_Surface);
        UMC::DXVideoRenderParams params;
        params.color_format = UMC::RGB32;
        params.width = kWidth;
        params.height = kHeight;
        params.disp = params.range = {0, 0, 48, 32};
        params.m_hWnd = m_Window;
        ASSERT_EQ(m_Render.Init(&params), UMC::UMC_OK);
        m_Converter.DeferTo(&m_Render);
    }
    void TearDown() override {
        m_Render.Close();
        plat::unregisterPreviewSurface(m_Window);
        std::filesystem::remove(m_Shot);
    }

    // The picture converted the way the stage converts it, at its own size.
    std::vector<uint8_t> Converted() {
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        UMC::VideoData rgb;
        EXPECT_EQ(rgb.Init(kWidth, kHeight, UMC::RGB32), UMC::UMC_OK);
        EXPECT_EQ(rgb.SetSurface(pixels.data(), kWidth * 4), UMC::UMC_OK);
        UMC::VideoData in = m_Decoded.video;
        UMC::ColorSpaceConversion conversion;
        EXPECT_EQ(conversion.GetFrame(&in, &rgb, UMC::kMatrixBT709), UMC::UMC_OK);
        return pixels;
    }

    static std::vector<uint8_t> Rows(const UMC::VideoData& lent) {
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[y * kWidth * 4], lent.GetPlanePointer(0) + y * lent.GetPlanePitch(0),
                        kWidth * 4);
        return pixels;
    }

    // Converts the decoded picture into a lent buffer, which is then drawn with a screenshot asked.
    std::vector<uint8_t> ConvertIntoLentBuffer(bool deferring) {
        m_Converter.AllowDeferring(deferring);
        UMC::VideoData lent;
        EXPECT_EQ(m_Render.LockInputBuffer(&lent), UMC::UMC_OK);
        UMC::VideoData in = m_Decoded.video;
        EXPECT_EQ(m_Converter.GetFrame(&in, &lent, UMC::kMatrixBT709), UMC::UMC_OK);
        const std::vector<uint8_t> written = Rows(lent);
        lent.SetTime(0.0);
        EXPECT_EQ(m_Render.UnLockInputBuffer(&lent), UMC::UMC_OK);
        double time = -1;
        EXPECT_EQ(m_Render.GetRenderFrame(&time), UMC::UMC_OK);
        EXPECT_EQ(m_Render.ScreenShot(std::u16string(m_Shot.begin(), m_Shot.end()).c_str()), UMC::UMC_OK);
        EXPECT_EQ(m_Render.RenderFrame(), UMC::UMC_OK);
        return written;
    }

    std::vector<uint8_t> ScreenshotPixels() {
        const std::string decoded =
            testsupport::shellOutput("ffmpeg -v error -i '" + m_Shot + "' -f rawvideo -pix_fmt bgr0 -");
        std::vector<uint8_t> pixels(decoded.begin(), decoded.end());
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
        return pixels;
    }

    WindowHandle m_Window = reinterpret_cast<WindowHandle>(uintptr_t{0x7A13});
    std::shared_ptr<plat::MemoryPreviewSurface> m_Surface =
        std::make_shared<plat::MemoryPreviewSurface>(plat::Rect{0, 0, 48, 32});
    std::string m_Shot = ::testing::TempDir() + "timed-converter-" + std::to_string(::getpid()) + ".bmp";
    plat::FakeClock m_Clock;
    UMC::DXVideoRender m_Render;
    TimedColorConverter m_Converter{std::make_unique<UMC::ColorSpaceConversion>(), m_Clock};
    testsupport::DecodedPicture m_Decoded{kWidth, kHeight, UMC::YUV420, Pattern};
};

TEST_F(TimedColorConverterTest, ADeferredPictureWritesNothingAndItsScreenshotIsTheConvertedPicture) {
    const std::vector<uint8_t> written = ConvertIntoLentBuffer(true);
    EXPECT_EQ(written, std::vector<uint8_t>(written.size(), 0));  // fresh texture, untouched
    EXPECT_EQ(m_Surface->presentCount(), 1);
    EXPECT_EQ(ScreenshotPixels(), Converted());
}

TEST_F(TimedColorConverterTest, WithoutDeferringThePictureIsConvertedIntoTheBufferAtOnce) {
    EXPECT_EQ(ConvertIntoLentBuffer(false), Converted());
    EXPECT_EQ(ScreenshotPixels(), Converted());
}

}  // namespace
