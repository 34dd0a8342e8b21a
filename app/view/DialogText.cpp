#include "DialogText.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace app {

namespace {

constexpr int kDialogFontPixels = 12;

// The width a label gives its text: a framed label keeps an indent of half an "x" on each side.
int textRoom(const QLabel* label, const QFontMetrics& metrics) {
    const int indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) : 0;
    return label->contentsRect().width() - indent;
}

}  // namespace

QFont dialogFont() {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kDialogFontPixels);
    return font;
}

void fitText(QLabel* label, const QFont& base) {
    QFont font = base;
    const QString text = label->text();
    while (font.pixelSize() > kSmallestTextPixels &&
           QFontMetrics(font).horizontalAdvance(text) > textRoom(label, QFontMetrics(font)))
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

QRect clearOf(const QRect& place, Qt::Alignment alignment, const QList<QRect>& others) {
    QRect clear = place;
    for (const QRect& other : others) {
        if (!other.intersects(clear)) continue;
        if (alignment & Qt::AlignRight) {
            if (other.right() < clear.right()) clear.setLeft(std::max(clear.left(), other.right() + 1));
        } else if (other.left() > clear.left()) {
            clear.setRight(std::min(clear.right(), other.left() - 1));
        }
    }
    return clear;
}

}  // namespace app
