// The level meter control: its background picture (drawn in code) with the bars, peak marks and
// clip marks of the last picture over it. onLevels() is the body of the decoder's level callback
// and runs on the decoder's monitor thread: it runs the state machine there (halving the peaks and
// clearing the flag) and hands the picture to the UI thread, which paints it. The callback must be
// unregistered (the decoder destroyed) before the widget is.
#pragma once

#include <cstdint>
#include <mutex>

#include <QImage>
#include <QWidget>

#include "Clock.h"
#include "LevelMeterState.h"
#include "UiThreadCaller.h"

namespace app {

class LevelMeterWidget : public QWidget {
public:
    // Geometry in the control's pixels.
    static constexpr int BAR_LEFT = 47;
    static constexpr int BAR_TOP[2] = {4, 18};
    static constexpr int BAR_HEIGHT = 5;
    static constexpr int SEGMENT_WIDTH = 2;
    static constexpr int MARK_WIDTH = 2;
    static constexpr int CLIP_LEFT = 250;
    static constexpr int CLIP_WIDTH = 8;
    static constexpr int WIDTH = 264;
    static constexpr int HEIGHT = 28;

    explicit LevelMeterWidget(plat::Clock& clock = plat::systemClock(), QWidget* parent = nullptr);

    // The level callback (any thread).
    void onLevels(uint16_t* left, uint16_t* right, uint8_t* updated);

    // Back to the background alone (UI thread): the sound stopped, and no call comes to say so.
    void clear();

    // The background without bars or marks.
    const QImage& background() const { return m_Background; }
    // The picture the control shows now.
    LevelMeterPicture shownPicture() const;

    QSize sizeHint() const override { return {WIDTH, HEIGHT}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiThreadCaller m_UiCalls;  // first: destroyed last, after everything that posts to it
    plat::Clock& m_Clock;
    LevelMeterState m_State;  // touched only by the thread that calls onLevels
    QImage m_Background;
    mutable std::mutex m_Mutex;
    LevelMeterPicture m_Shown;  // guarded by m_Mutex
    bool m_HasPicture = false;  // guarded by m_Mutex; before the first call only the background shows
};

}  // namespace app
