// Picture button.
#include "BitmapButton.h"

#include <QPainter>

namespace app {

BitmapButton::BitmapButton(QWidget* parent) : QAbstractButton(parent) {}

void BitmapButton::setPictures(ButtonPictureSet pictures) {
    m_Pictures = std::move(pictures);
    // Fixed to the normal picture's size, since the pictures are drawn unscaled and a larger
    // button would show bare area.
    setFixedSize(sizeHint());
    update();
}

QSize BitmapButton::sizeHint() const { return m_Pictures.normal.size(); }

const QPixmap& BitmapButton::currentPicture() const {
    // Tested in this order: held down wins over disabled, and normal is the fallback.
    if (isDown()) return m_Pictures.selected;
    if (!isEnabled()) return m_Pictures.disabled;
    return m_Pictures.normal;
}

void BitmapButton::paintCaption(QPainter&) {}

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, currentPicture());  // unscaled, at the top-left corner
    // Called after the picture so a subclass's caption draws on top of it.
    paintCaption(painter);
}

}  // namespace app
