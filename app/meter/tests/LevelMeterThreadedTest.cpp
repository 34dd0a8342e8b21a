/*
 * Makes 200 level callbacks on a second thread while the UI thread processes events and grabs the
 * widget, so paints read the shared picture while the callback thread writes it.
 */
#include "LevelMeterWidget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QImage>

#include "FakeClock.h"
#include "QtTestApplication.h"
#include "Watchdog.h"

namespace {

// The callback runs on the decoder's monitor thread while the UI thread paints.
TEST(LevelMeterThreaded, CallbackThreadHandsPicturesToTheUiThread) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    apptest::qtTestApplication();
    plat::FakeClock clock(10'000);
    app::LevelMeterWidget meter(clock);
    meter.show();

    constexpr int CALLS = 200;
    std::thread monitor([&] {
        for (int i = 0; i < CALLS; ++i) {
            uint16_t left = static_cast<uint16_t>(i * 100), right = 32767;
            uint8_t updated = 1;
            meter.onLevels(&left, &right, &updated);
            EXPECT_EQ(updated, 0);
            EXPECT_EQ(left, (i * 100) >> 1);
        }
    });
    // The clock never advances, so the left peak only rises, and the last call's bar is the last
    // picture shown. Once it appears, every call has handed its picture over.
    while (meter.shownPicture().bar[app::METER_LEFT] != app::levelToSegment((CALLS - 1) * 100)) {
        QCoreApplication::processEvents();
        meter.grab();
    }
    monitor.join();
    QCoreApplication::processEvents();
    // Every call has the right channel at full scale at the same fixed time, so its clip mark must
    // be red.
    const QImage image = meter.grab().toImage();
    EXPECT_EQ(image.pixel(app::LevelMeterWidget::CLIP_LEFT, app::LevelMeterWidget::BAR_TOP[app::METER_RIGHT]),
              qRgb(255, 0, 0));
}

}  // namespace
