/*
 * Checks the level meter from three sides: the level-to-segment scale, through fixed cases and a
 * sweep of all 65536 levels; the state machine, through scripted callbacks fed by run() with the
 * time given by hand; and the widget, through its grabbed pixels and a count of its paint events,
 * with a FakeClock setting the time.
 */
#include "LevelMeterState.h"
#include "LevelMeterWidget.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "FakeClock.h"
#include "QtTestApplication.h"

namespace {

// The cases sit on band edges. In band 1 the step is (262 - 131) / 8 = 16, so 147 gives k = 1 and
// segment 3. 261 gives k = 130 / 16 = 8, which is capped at 7, so segment 9.
TEST(LevelMeter, LevelsToSegments) {
    const struct {
        uint16_t level;
        int segment;
    } cases[] = {
        {0, 0},     {1, 1},     {130, 1},   {131, 2},    {146, 2},    {147, 3},    {261, 9},    {262, 10},
        {2064, 34}, {2915, 41}, {2916, 42}, {23199, 90}, {32766, 97}, {32767, 98}, {65535, 98},
    };
    for (const auto& c : cases) EXPECT_EQ(app::levelToSegment(c.level), c.segment) << c.level;

    // The scale rises step by step and reaches every segment.
    std::vector<bool> reached(app::METER_TOP_SEGMENT + 1);
    int previous = 0;
    // The counter is a uint32_t because a uint16_t would wrap at 0xFFFF and never end. Each level
    // may raise the segment by at most one, so no segment is skipped.
    for (uint32_t level = 0; level <= 0xFFFF; ++level) {
        const int segment = app::levelToSegment(static_cast<uint16_t>(level));
        ASSERT_GE(segment, previous) << level;
        ASSERT_LE(segment, previous + 1) << level;
        reached[segment] = true;
        previous = segment;
    }
    for (int segment = 0; segment <= app::METER_TOP_SEGMENT; ++segment)
        EXPECT_TRUE(reached[segment]) << segment;
}

using Picture = app::LevelMeterPicture;

}  // namespace

namespace app {
// Lets gtest print a picture when an EXPECT_EQ fails; it is looked up in the picture's namespace.
void PrintTo(const LevelMeterPicture& p, std::ostream* out) {
    *out << "bar " << p.bar[0] << "/" << p.bar[1] << " peak " << p.peakMark[0] << "/" << p.peakMark[1]
         << " clip " << p.clip[0] << "/" << p.clip[1];
}
}  // namespace app

namespace {

// One scripted callback: the time, the inputs, and the picture onLevels should return, or nullopt
// when the flag is not 1.
struct Call {
    uint32_t now;
    uint16_t left;
    uint16_t right;
    uint8_t updated;
    std::optional<app::LevelMeterPicture> drawn;
};

void run(app::LevelMeterState& state, const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        SCOPED_TRACE(call.now);
        uint16_t left = call.left;
        uint16_t right = call.right;
        uint8_t updated = call.updated;
        const auto drawn = state.onLevels(&left, &right, &updated, call.now);
        EXPECT_EQ(drawn, call.drawn);
        // Drawn: both peaks halved and the flag cleared; else all three as they were.
        EXPECT_EQ(left, drawn ? call.left >> 1 : call.left);
        EXPECT_EQ(right, drawn ? call.right >> 1 : call.right);
        EXPECT_EQ(updated, drawn ? 0 : call.updated);
    }
}

// 20000 lands on segment 86: band 11 has a step of (23199 - 16416) / 8 = 847, and (20000 - 16416)
// / 847 = 4. At 1000 the right channel gets no mark, because its hold began at 0 and has run out,
// so it restarts. At 1500 exactly 500 ms have passed, which is not below HOLD_MS, so both holds
// restart.
TEST(LevelMeter, PeakHoldLastsHalfASecondThenRestartsAtTheCurrentLevel) {
    app::LevelMeterState state;
    const int s5000 = app::levelToSegment(5000);
    const int s4000 = app::levelToSegment(4000);
    run(state,
        {
            {1000, 20000, 0, 0, std::nullopt},  // not updated: nothing drawn, nothing changed
            {1000, 20000, 0, 2, std::nullopt},
            {1000, 20000, 0, 1, Picture{{86, 0}, {86, -1}, {}}},
            {1100, 5000, 0, 1, Picture{{s5000, 0}, {86, 0}, {}}},
            {1499, 5000, 0, 1, Picture{{s5000, 0}, {86, 0}, {}}},
            {1500, 4000, 0, 1, Picture{{s4000, 0}, {-1, -1}, {}}},  // holds restart at the current levels
            {1600, 100, 0, 1, Picture{{1, 0}, {s4000, 0}, {}}},
            {1700, 6000, 0, 1, Picture{{app::levelToSegment(6000), 0}, {app::levelToSegment(6000), 0}, {}}},
        });
}

// At 3000, 65535 counts as full scale and restarts the clip timer. The mark therefore lasts
// through 3999 and is gone at 4000, where 4000 - 3000 is no longer below CLIP_MS.
TEST(LevelMeter, ClipMarkShowsForOneSecondOnTheClippedChannelOnly) {
    app::LevelMeterState state;
    run(state, {
                   // A clock that starts at 0 shows no clip that never happened.
                   {0, 0, 0, 1, Picture{{0, 0}, {0, 0}, {false, false}}},
                   {2000, 1000, 32767, 1,
                    Picture{{app::levelToSegment(1000), 98}, {app::levelToSegment(1000), 98}, {false, true}}},
                   {2999, 0, 0, 1, Picture{{0, 0}, {-1, -1}, {false, true}}},
                   {3000, 0, 65535, 1, Picture{{0, 98}, {0, 98}, {false, true}}},
                   {3999, 0, 0, 1, Picture{{0, 0}, {-1, -1}, {false, true}}},
                   {4000, 0, 0, 1, Picture{{0, 0}, {0, 0}, {false, false}}},
               });
}

// Hold and clip both start at 0xFFFFFF00. Unsigned subtraction gives 0x110 = 272 ms at 0x10,
// inside both windows, and 0x400 = 1024 ms at 0x300, past both.
TEST(LevelMeter, TimesCountAcrossTheWrapOfTheMillisecondClock) {
    app::LevelMeterState state;
    run(state, {
                   {0xFFFFFF00u, 32767, 20000, 1, Picture{{98, 86}, {98, 86}, {true, false}}},
                   {0x00000010u, 0, 0, 1, Picture{{0, 0}, {98, 86}, {true, false}}},   // 272 ms later
                   {0x00000300u, 0, 0, 1, Picture{{0, 0}, {-1, -1}, {false, false}}},  // 1024 ms later
               });
}

class LevelMeterWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::qtTestApplication(); }

    QImage shown(app::LevelMeterWidget& meter) {
        return meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    plat::FakeClock m_Clock{5000};
};

TEST_F(LevelMeterWidgetTest, PaintsBarsAndMarksOverAFreshBackground) {
    using W = app::LevelMeterWidget;
    app::LevelMeterWidget meter(m_Clock);
    ASSERT_EQ(meter.size(), QSize(W::WIDTH, W::HEIGHT));
    // Before any call m_HasPicture is false, so only the background is painted.
    EXPECT_EQ(shown(meter), meter.background().convertToFormat(QImage::Format_RGB32));

    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 0, 0);
    uint16_t left = 20000, right = 32767;
    uint8_t updated = 1;
    meter.onLevels(&left, &right, &updated);
    m_Clock.advanceMs(100);
    left = 2064, right = 0, updated = 1;
    // 100 ms later the left level is 2064 (segment 34), while its 20000 peak (segment 86) is still
    // held. The right level is 0, but it keeps its full-scale mark and its clip.
    meter.onLevels(&left, &right, &updated);
    QImage image = shown(meter);

    const int leftTop = W::BAR_TOP[app::METER_LEFT];
    const int rightTop = W::BAR_TOP[app::METER_RIGHT];
    // Left: a bar of 34 segments, the held peak's mark at 86, no clip.
    EXPECT_EQ(image.pixel(W::BAR_LEFT, leftTop), white);
    // Each segment is SEGMENT_WIDTH = 2 pixels wide, so a 34-segment bar ends at BAR_LEFT + 67.
    EXPECT_EQ(image.pixel(W::BAR_LEFT + 2 * 34 - 1, leftTop + W::BAR_HEIGHT - 1), white);
    EXPECT_NE(image.pixel(W::BAR_LEFT + 2 * 34, leftTop), white);  // the first call's longer bar is gone
    EXPECT_NE(image.pixel(W::BAR_LEFT + 2 * 86 - 1, leftTop), white);
    EXPECT_EQ(image.pixel(W::BAR_LEFT + 2 * 86, leftTop), white);
    EXPECT_EQ(image.pixel(W::BAR_LEFT + 2 * 86 + 1, leftTop + W::BAR_HEIGHT - 1), white);
    EXPECT_NE(image.pixel(W::BAR_LEFT + 2 * 86 + 2, leftTop), white);
    EXPECT_NE(image.pixel(W::CLIP_LEFT, leftTop), red);
    EXPECT_NE(image.pixel(W::BAR_LEFT, leftTop - 1), white);
    EXPECT_NE(image.pixel(W::BAR_LEFT, leftTop + W::BAR_HEIGHT), white);
    // Right: no bar, the full-scale mark at 98 (ending at 243) and the clip mark at 250..257.
    EXPECT_NE(image.pixel(W::BAR_LEFT, rightTop), white);
    EXPECT_EQ(image.pixel(W::BAR_LEFT + 2 * 98, rightTop), white);
    EXPECT_EQ(image.pixel(W::CLIP_LEFT, rightTop), red);
    EXPECT_EQ(image.pixel(W::CLIP_LEFT + W::CLIP_WIDTH - 1, rightTop + W::BAR_HEIGHT - 1), red);
    EXPECT_NE(image.pixel(W::CLIP_LEFT + W::CLIP_WIDTH, rightTop), red);
    EXPECT_NE(image.pixel(W::CLIP_LEFT - 1, rightTop), red);

    // A call that is not an update leaves the picture as it was.
    const auto before = meter.shownPicture();
    updated = 0;
    // 2000 ms would end both the hold and the clip, but a flag of 0 never runs the state machine,
    // so neither the picture nor the pixels change.
    m_Clock.advanceMs(2000);
    meter.onLevels(&left, &right, &updated);
    EXPECT_EQ(meter.shownPicture(), before);
    EXPECT_EQ(shown(meter), image);
}

class PaintCountingMeter : public app::LevelMeterWidget {
public:
    using LevelMeterWidget::LevelMeterWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        LevelMeterWidget::paintEvent(event);
    }
};

TEST_F(LevelMeterWidgetTest, RepaintsOnlyWhenThePictureChanges) {
    PaintCountingMeter meter(m_Clock);
    meter.show();
    // Waits for the paint that showing the widget triggers, so that later counts measure only
    // repaints caused by calls.
    for (int pass = 0; pass < 100 && meter.paints == 0; ++pass) QCoreApplication::processEvents();
    ASSERT_GT(meter.paints, 0);
    // A call's repaint is queued before it returns: a few passes of the event loop paint it.
    auto call = [&](uint16_t left, uint16_t right) {
        uint8_t updated = 1;
        meter.onLevels(&left, &right, &updated);
        // Steps of 100 ms keep all three calls inside the 500 ms hold, so the held mark follows
        // only the levels.
        m_Clock.advanceMs(100);
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
        return meter.paints;
    };
    const int first = call(8000, 8000);
    EXPECT_GT(first, 1);
    // The bar and held mark are the same and there is no clip, so the picture equals the shown
    // one. onLevels returns before posting, and no paint follows.
    EXPECT_EQ(call(8000, 8000), first);  // a steady sound: the same picture
    EXPECT_GT(call(16000, 8000), first);
}

}  // namespace
