// The software video device: textures with their own pitch, sprite scale and tint, presenting to
// the preview surface of a window, BMP files that ffmpeg reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BmpWriter.h"
#include "MemoryPreviewSurface.h"
#include "Sprite.h"
#include "Subprocess.h"
#include "Texture.h"
#include "VideoDevice.h"

namespace plat {
namespace {

// Each test uses a different id, so its surface registration cannot collide with another test's.
WindowHandle FakeWindow(uintptr_t id) { return reinterpret_cast<WindowHandle>(id); }

// Registers an in-memory surface for a window for the length of a test.
struct ScopedSurface {
    // The surface is registered for the window before any device is created for it, because
    // VideoDevice::create returns null without one.
    ScopedSurface(WindowHandle forWindow, Rect rect)
        : window(forWindow), surface(std::make_shared<MemoryPreviewSurface>(rect)) {
        registerPreviewSurface(window, surface);
    }
    // Unregistering on destruction lets a test drop the surface mid-test (view.reset()) and watch
    // present() fail.
    ~ScopedSurface() { unregisterPreviewSurface(window); }
    WindowHandle window;
    std::shared_ptr<MemoryPreviewSurface> surface;
};

// Rows are addressed through the locked pitch, not width times four, because a texture's pitch may
// exceed its row bytes (448 against 400 for a width of 100).
void Paint(Texture& texture, uint32_t colour) {
    Texture::LockedRect locked = texture.lock();
    // ASSERT in a void helper only returns from Paint, leaving the caller to carry on with an
    // unpainted texture.
    ASSERT_NE(locked.bits, nullptr);
    for (int32_t y = 0; y < texture.height(); ++y)
        for (int32_t x = 0; x < texture.width(); ++x)
            std::memcpy(locked.bits + y * locked.pitch + x * 4, &colour, 4);
    texture.unlock();
}

// Each colour channel within `tolerance` of the expected one.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    // Only the low three bytes are compared (shifts 0, 8, 16), so alpha never affects the result.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST(TextureTest, PitchIsTheTexturesOwnAndLocksDoNotNest) {
    auto texture = Texture::create(100, 3);
    ASSERT_NE(texture, nullptr);
    // 100 pixels times 4 bytes is 400, rounded up to the next multiple of 64 gives 448.
    EXPECT_EQ(texture->pitch(), 448u);  // 400 bytes of pixels, rows on 64 bytes
    Texture::LockedRect first = texture->lock();
    EXPECT_EQ(first.pitch, 448u);
    // A second lock while the first is held yields null bits rather than a nested lock; after one
    // unlock, a second unlock fails.
    EXPECT_EQ(texture->lock().bits, nullptr);
    EXPECT_TRUE(texture->unlock());
    EXPECT_FALSE(texture->unlock());
    // A zero or negative dimension gives no texture.
    EXPECT_EQ(Texture::create(0, 10), nullptr);
    EXPECT_EQ(Texture::create(10, -1), nullptr);
}

TEST(VideoDeviceTest, NeedsASurfaceForItsWindowAndPresentsTheBackBuffer) {
    // With no surface registered yet for this id, creation fails.
    EXPECT_EQ(VideoDevice::create(FakeWindow(0x710), 0, 0), nullptr);
    auto view = std::make_unique<ScopedSurface>(FakeWindow(0x710), Rect{10, 20, 330, 260});
    auto device = VideoDevice::create(FakeWindow(0x710), 0, 0);
    ASSERT_NE(device, nullptr);
    // Rect{10, 20, 330, 260} spans 330 - 10 = 320 by 260 - 20 = 240, and the 0, 0 size arguments
    // take those.
    EXPECT_EQ(device->backBuffer().width(), 320);  // the surface's size
    EXPECT_EQ(device->backBuffer().height(), 240);
    device->clear(0xFF123456);
    ASSERT_TRUE(device->present());
    EXPECT_EQ(view->surface->presentCount(), 1);
    const MemoryPreviewSurface::Picture picture = view->surface->lastPicture();
    ASSERT_EQ(picture.width, 320);
    // The bottom-right pixel checks that the clear reached the last row and column.
    EXPECT_EQ(picture.at(319, 239), 0xFF123456u);
    // Destroying the ScopedSurface unregisters it; the device keeps its window handle but finds no
    // surface.
    view.reset();
    EXPECT_FALSE(device->present());
    EXPECT_EQ(device->windowRect().width(), 320);  // the back buffer's once the surface is gone
}

TEST(SpriteTest, ScalesAVideoToFillTheBackBuffer) {
    ScopedSurface view(FakeWindow(0x711), Rect{0, 0, 640, 360});
    auto device = VideoDevice::create(view.window, 0, 0);
    ASSERT_NE(device, nullptr);
    auto frame = Texture::create(720, 480);
    Paint(*frame, 0x00336699);
    Sprite sprite(*device);
    // Scales of 640/720 and 360/480 map the 720 x 480 frame exactly onto the 640 x 360 back
    // buffer.
    sprite.setTransform(640.0f / 720, 360.0f / 480);
    ASSERT_TRUE(sprite.draw(*frame, 0xFFFFFFFF));
    Texture& back = device->backBuffer();
    // Sampling every seventh pixel in both directions covers the whole area without reading all
    // 230,400 pixels.
    for (int32_t y = 0; y < 360; y += 7)
        for (int32_t x = 0; x < 640; x += 7) {
            uint32_t pixel;
            std::memcpy(&pixel, back.bits() + y * back.pitch() + x * 4, 4);
            // Filtering may shift channels slightly, hence the default tolerance of 2; the frame's
            // alpha of 0 must not carry through.
            ASSERT_TRUE(Near(pixel, 0x336699)) << x << "," << y;
            ASSERT_EQ(pixel >> 24, 0xFFu) << "opaque, as a widget's RGB32 image wants";
        }
}

TEST(SpriteTest, TintModulatesAndClipsToTheBackBuffer) {
    ScopedSurface view(FakeWindow(0x712), Rect{0, 0, 6, 6});
    auto device = VideoDevice::create(view.window, 0, 0);
    ASSERT_NE(device, nullptr);
    auto frame = Texture::create(4, 4);
    Paint(*frame, 0x00C08040);
    Sprite sprite(*device);
    // The 4 x 4 frame becomes 8 x 8, so pixel (5, 5) is inside both the drawn sprite and the 6 x 6
    // buffer, and drawing must clip the rest.
    sprite.setTransform(2.0f, 2.0f);  // 8 x 8 onto 6 x 6
    device->clear(0xFF000000);
    ASSERT_TRUE(sprite.draw(*frame, 0xFF808080));
    Texture& back = device->backBuffer();
    uint32_t corner;
    std::memcpy(&corner, back.bits() + 5 * back.pitch() + 5 * 4, 4);
    // Each channel is modulated by 0x80 (about half), e.g. 0xC0 = 192 becomes 96 = 0x60, within a
    // tolerance of 1.
    EXPECT_TRUE(Near(corner, 0x604020, 1));
    // A black tint zeroes every colour channel but keeps the pixel opaque.
    ASSERT_TRUE(sprite.draw(*frame, 0xFF000000));
    std::memcpy(&corner, back.bits() + 5 * back.pitch() + 5 * 4, 4);
    EXPECT_EQ(corner, 0xFF000000u);
}

// A picture of the back buffer's own size is copied as it is (made opaque); a smaller one leaves
// only the uncovered border to the clear.
TEST(SpriteTest, APictureAtItsOwnSizeIsCopiedExactlyAndOnlyTheUncoveredPartIsCleared) {
    ScopedSurface view(FakeWindow(0x713), Rect{0, 0, 7, 4});
    auto device = VideoDevice::create(view.window, 0, 0);
    ASSERT_NE(device, nullptr);
    auto frame = Texture::create(6, 2);
    Texture::LockedRect locked = frame->lock();
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Indices 1 to 12 times 0x00010203 give at most 0x0C1824, so no channel carries into
            // the next and each pixel stays distinct.
            const uint32_t pixel = 0x00010203u * static_cast<uint32_t>(1 + x + 6 * y);
            std::memcpy(locked.bits + y * locked.pitch + x * 4, &pixel, 4);
        }
    frame->unlock();
    Sprite sprite(*device);
    // The back buffer starts white, so any pixel that clearAround and draw both skip would show up
    // as 0xFFFFFFFF in the check below.
    device->clear(0xFFFFFFFF);  // what the last picture left
    // At the identity transform the covered size is the frame's own 6 x 2, which sits inside the 7
    // x 4 back buffer.
    const Sprite::Size covered = sprite.coveredSize(*frame);
    EXPECT_EQ(covered.width, 6);
    EXPECT_EQ(covered.height, 2);
    // Only the 7 x 4 minus 6 x 2 border is blackened; the covered rectangle is left for the
    // sprite.
    device->clearAround(covered.width, covered.height, 0xFF000000);
    ASSERT_TRUE(sprite.draw(*frame, 0xFFFFFFFF));
    ASSERT_TRUE(device->present());
    const MemoryPreviewSurface::Picture shown = view.surface->lastPicture();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            // Covered pixels must equal the frame exactly apart from the alpha byte forced to
            // 0xFF; everything else must be the black of clearAround.
            const uint32_t expected = x < 6 && y < 2
                                          ? 0xFF000000u | 0x00010203u * static_cast<uint32_t>(1 + x + 6 * y)
                                          : 0xFF000000u;
            EXPECT_EQ(shown.at(x, y), expected) << x << "," << y;
        }
    // At scale 4 the frame spans 24 x 8, so coveredSize is clipped to the back buffer's full 7 x
    // 4.
    sprite.setTransform(4.0f, 4.0f);  // larger than the back buffer: all of it is covered
    EXPECT_EQ(sprite.coveredSize(*frame).width, 7);
    EXPECT_EQ(sprite.coveredSize(*frame).height, 4);
}

class BmpWriterTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_Path); }
    // The process id in the name keeps concurrent test processes from writing the same file.
    std::string m_Path = ::testing::TempDir() + "bmp-writer-" + std::to_string(::getpid()) + ".bmp";
};

TEST_F(BmpWriterTest, HeaderAndRowsAreThoseOfA24BitBottomUpBmp) {
    // 3 x 2 with a pitch wider than the rows; rows of the file are padded from 9 to 12 bytes.
    const uint32_t pixels[2][4] = {{0x00FF0000, 0x0000FF00, 0x000000FF, 0xDEADBEEF},
                                   {0x00102030, 0x00405060, 0x00708090, 0xDEADBEEF}};
    // The source pitch is 16 bytes (four pixels per row), so the fourth word of each row must be
    // skipped.
    ASSERT_TRUE(writeBmp(m_Path, reinterpret_cast<const uint8_t*>(pixels), 3, 2, sizeof(pixels[0])));
    std::ifstream in(m_Path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 header bytes plus 2 rows of 12 bytes: 3 pixels times 3 bytes is 9, padded to a multiple
    // of 4.
    ASSERT_EQ(file.size(), 54u + 24u);
    auto u32 = [&](size_t at) {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24;
    };
    auto u16 = [&](size_t at) { return file[at] | file[at + 1] << 8; };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // 54 + 24 = 78.
    EXPECT_EQ(u32(2), 78u);   // file size
    EXPECT_EQ(u32(10), 54u);  // pixel offset
    EXPECT_EQ(u32(14), 40u);  // information header
    EXPECT_EQ(u32(18), 3u);   // width
    EXPECT_EQ(u32(22), 2u);   // height, positive: bottom-up
    EXPECT_EQ(u16(26), 1);    // planes
    EXPECT_EQ(u16(28), 24);   // bits per pixel
    EXPECT_EQ(u32(30), 0u);   // BI_RGB
    EXPECT_EQ(u32(34), 24u);  // image size
    // A positive height makes the file bottom-up, so the second source row is stored first and
    // each pixel is written as three bytes.
    const std::vector<uint8_t> rows(file.begin() + 54, file.end());
    const std::vector<uint8_t> expected = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0,
                                           0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0};
    EXPECT_EQ(rows, expected);

    // An independent reader sees the same picture.
    const std::string probe = testsupport::shellOutput(
        "ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 '" + m_Path + "'");
    // ffprobe and ffmpeg must be on the PATH; their output is compared as plain text and raw
    // bytes.
    EXPECT_EQ(probe, "bmp,3,2,bgr24\n");
    const std::string decoded =
        testsupport::shellOutput("ffmpeg -v error -i '" + m_Path + "' -f rawvideo -pix_fmt bgr24 -");
    EXPECT_EQ(decoded,
              std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\x30\x20\x10\x60\x50\x40\x90\x80\x70", 18));
}

TEST_F(BmpWriterTest, RefusesAnEmptyPictureAndAnUnwritablePath) {
    const uint32_t pixel = 0;
    // A width of 0 and null pixels are each refused before anything is written.
    EXPECT_FALSE(writeBmp(m_Path, reinterpret_cast<const uint8_t*>(&pixel), 0, 1, 4));
    EXPECT_FALSE(writeBmp(m_Path, nullptr, 1, 1, 4));
    EXPECT_FALSE(writeBmp("/nonexistent-folder/shot.bmp", reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4));
    // None of the three refusals may leave a file at the fixture's path.
    EXPECT_FALSE(std::filesystem::exists(m_Path));
}

}  // namespace
}  // namespace plat
