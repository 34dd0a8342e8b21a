#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <memory>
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

// Handles the UI thread's events until the widget has had `paints` paint events in all (or a
// bound of rounds passed); the posted update, then the paint it asks for, take a round each.
void processEventsUntil(const int& counted, int paints) {
    for (int round = 0; round < 200 && counted < paints; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A shown 8x8 preview that has had its first paint (black), with its paints counted.
class ShownPreview : public ::testing::Test {
protected:
    void SetUp() override {
        widget.installEventFilter(&counter);
        widget.place(QRect(0, 0, 8, 8));
        widget.show();
        processEventsUntil(counter.paints, 1);
        ASSERT_EQ(counter.paints, 1);
        surface = plat::previewSurfaceOf(widget.handle());
        ASSERT_TRUE(surface);
    }

    testsupport::Watchdog watchdog{std::chrono::seconds(30)};
    // The application comes before the widget, which the fixture builds before its SetUp runs.
    const bool application = (apptest::qtTestApplication(), true);
    PreviewWidget widget;
    PaintCounter counter;
    std::shared_ptr<plat::PreviewSurface> surface;
};

// Pictures presented while an update waits for the UI thread share it; a picture presented after
// that update ran gets one of its own, and the last picture is the one shown.
TEST_F(ShownPreview, PicturesPresentedBeforeTheUiThreadRunsShareOneUpdateAndLaterOnesGetTheirOwn) {
    const auto first = twoColumns(8, 8, 32);
    std::thread burst([&] {
        for (int i = 0; i < 3; ++i) surface->present(first.data(), 8, 8, 32);
    });
    burst.join();
    processEventsUntil(counter.paints, 2);
    EXPECT_EQ(counter.paints, 2);

    std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    std::thread later([&] { surface->present(white.data(), 8, 8, 32); });
    later.join();
    processEventsUntil(counter.paints, 3);
    EXPECT_EQ(counter.paints, 3);
    EXPECT_EQ(widget.grab().toImage().pixelColor(1, 4), QColor(Qt::white));
}

// The UI thread's wake-up for a picture paints it: no second pass of the event loop per picture.
TEST_F(ShownPreview, OnePassOfTheEventLoopPaintsAPresentedPicture) {
    const auto picture = twoColumns(8, 8, 32);
    std::thread renderer([&] { surface->present(picture.data(), 8, 8, 32); });
    renderer.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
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
