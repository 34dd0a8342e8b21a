// Level meter control.
#include "LevelMeterWidget.h"

#include <QFont>
#include <QPainter>

namespace app {
namespace {

QImage drawBackground() {
    using W = LevelMeterWidget;
    QImage image(W::WIDTH, W::HEIGHT, QImage::Format_RGB32);
    image.fill(QColor(16, 16, 18));
    QPainter painter(&image);
    const int barWidth = METER_TOP_SEGMENT * W::SEGMENT_WIDTH;
    for (int channel : {METER_LEFT, METER_RIGHT}) {
        const int top = W::BAR_TOP[channel];
        painter.fillRect(W::BAR_LEFT, top, barWidth, W::BAR_HEIGHT, QColor(48, 48, 52));
        painter.fillRect(W::CLIP_LEFT, top, W::CLIP_WIDTH, W::BAR_HEIGHT, QColor(70, 24, 24));
    }
    // Band ticks between the two bars: every eight segments from segment 2.
    painter.setPen(QColor(110, 110, 116));
    for (int segment = 2; segment <= METER_TOP_SEGMENT; segment += 8) {
        const int x = W::BAR_LEFT + segment * W::SEGMENT_WIDTH;
        painter.drawLine(x, W::BAR_TOP[METER_LEFT] + W::BAR_HEIGHT + 2, x, W::BAR_TOP[METER_RIGHT] - 3);
    }
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(170, 170, 176));
    for (auto [channel, label] : {std::pair{METER_LEFT, "L"}, std::pair{METER_RIGHT, "R"}}) {
        painter.drawText(QRect(W::BAR_LEFT - 14, W::BAR_TOP[channel] - 3, 10, 11), Qt::AlignCenter, label);
    }
    return image;
}

}  // namespace

LevelMeterWidget::LevelMeterWidget(plat::Clock& clock, QWidget* parent)
    : QWidget(parent), m_Clock(clock), m_Background(drawBackground()) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelMeterWidget::onLevels(uint16_t* left, uint16_t* right, uint8_t* updated) {
    const auto picture = m_State.onLevels(left, right, updated, m_Clock.milliseconds());
    if (!picture) return;
    {
        std::lock_guard lock(m_Mutex);
        // A steady sound (or silence) gives the same picture call after call: painting it again
        // would only cost the UI thread a pass through the window system.
        if (m_HasPicture && m_Shown == *picture) return;
        m_Shown = *picture;
        m_HasPicture = true;
    }
    // Drawn on the UI thread; a call queued for a widget that is gone is dropped by Qt.
    m_UiCalls.post([this] { update(); });
}

void LevelMeterWidget::clear() {
    {
        std::lock_guard lock(m_Mutex);
        m_HasPicture = false;
    }
    update();
}

LevelMeterPicture LevelMeterWidget::shownPicture() const {
    std::lock_guard lock(m_Mutex);
    return m_HasPicture ? m_Shown : LevelMeterPicture{};
}

void LevelMeterWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_Background);
    LevelMeterPicture picture;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_HasPicture) return;
        picture = m_Shown;
    }
    for (int channel : {METER_LEFT, METER_RIGHT}) {
        const int top = BAR_TOP[channel];
        painter.fillRect(BAR_LEFT, top, SEGMENT_WIDTH * picture.bar[channel], BAR_HEIGHT, Qt::white);
        if (picture.peakMark[channel] >= 0)
            painter.fillRect(BAR_LEFT + SEGMENT_WIDTH * picture.peakMark[channel], top, MARK_WIDTH,
                             BAR_HEIGHT, Qt::white);
        if (picture.clip[channel])
            painter.fillRect(CLIP_LEFT, top, CLIP_WIDTH, BAR_HEIGHT, QColor(255, 0, 0));
    }
}

}  // namespace app
