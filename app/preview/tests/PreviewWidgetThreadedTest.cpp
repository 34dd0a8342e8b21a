#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <thread>
#include <vector>

#include "PreviewWidget.h"
#include "QtTestApplication.h"
#include "Watchdog.h"

namespace app {
namespace {

// A picture of two columns, red and blue, as a renderer presents it: B, G, R, X bytes, with a
// pitch wider than the row.
std::vector<uint8_t> twoColumns(int width, int height, size_t pitch) {
    std::vector<uint8_t> bytes(pitch * height, 0x55);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[y * pitch + x * 4];
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;
            p[1] = 0;
            p[2] = left ? 255 : 0;
            p[3] = 255;
        }
    return bytes;
}

TEST(PreviewWidget, ShowsBlackThenThePresentedPictureScaledToItsRectangle) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    apptest::qtTestApplication();
    PreviewWidget widget;
    widget.place(QRect(10, 20, 80, 40));
    auto surface = plat::previewSurfaceOf(widget.handle());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->rect().left, 10);
    EXPECT_EQ(surface->rect().bottom, 60);

    QImage before = widget.grab().toImage();
    EXPECT_EQ(before.pixelColor(40, 20), QColor(Qt::black));

    const auto bytes = twoColumns(4, 2, 20);
    std::thread renderer([&] { surface->present(bytes.data(), 4, 2, 20); });
    renderer.join();
    QCoreApplication::processEvents();

    const QImage after = widget.grab().toImage();
    EXPECT_EQ(after.size(), QSize(80, 40));
    EXPECT_EQ(after.pixelColor(5, 20), QColor(255, 0, 0));
    EXPECT_EQ(after.pixelColor(75, 20), QColor(0, 0, 255));
}

TEST(PreviewWidget, ARendererHoldingTheSurfaceOutlivesTheWidgetSafely) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    apptest::qtTestApplication();
    std::shared_ptr<plat::PreviewSurface> surface;
    WindowHandle handle;
    {
        PreviewWidget widget;
        handle = widget.handle();
        surface = plat::previewSurfaceOf(handle);
    }
    EXPECT_EQ(plat::previewSurfaceOf(handle), nullptr);
    const auto bytes = twoColumns(2, 2, 8);
    std::thread renderer([&] { surface->present(bytes.data(), 2, 2, 8); });
    renderer.join();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace app
