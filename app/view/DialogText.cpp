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

int fittingPixelSize(const QLabel* label, const QFont& base) {
    QFont font = base;
    const QString text = label->text();
    while (font.pixelSize() > kSmallestTextPixels &&
           QFontMetrics(font).horizontalAdvance(text) > textRoom(label, QFontMetrics(font)))
        font.setPixelSize(font.pixelSize() - 1);
    return font.pixelSize();
}

void fitText(QLabel* label, const QFont& base) {
    QFont font = base;
    font.setPixelSize(fittingPixelSize(label, base));
    label->setFont(font);
}

void elideToFit(QLabel* label, const QString& text, const QFont& base) {
    label->setFont(base);
    const QFontMetrics metrics(base);
    label->setText(metrics.elidedText(text, Qt::ElideMiddle, textRoom(label, metrics)));
}

QRect clearOf(const QRect& place, Qt::Alignment alignment, const QList<QRect>& others) {
    QRect clear = place;
    for (const QRect& other : others) {
        // A text that ends where a control begins reads as part of it: a gap is kept.
        if (!other.adjusted(-kLabelGap, 0, kLabelGap, 0).intersects(clear)) continue;
        if (alignment & Qt::AlignRight) {
            if (other.right() < clear.right())
                clear.setLeft(std::max(clear.left(), other.right() + 1 + kLabelGap));
        } else if (other.left() > clear.left()) {
            clear.setRight(std::min(clear.right(), other.left() - 1 - kLabelGap));
        }
    }
    return clear;
}

}  // namespace app
