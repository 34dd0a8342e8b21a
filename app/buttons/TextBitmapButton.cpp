// Picture button with a caption.
#include "TextBitmapButton.h"

#include <QPainter>

namespace app {

TextBitmapButton::TextBitmapButton(QColor textColour, QWidget* parent)
    : BitmapButton(parent), m_TextColour(textColour) {}

// An empty caption draws nothing; otherwise the text is centred on one line across the whole
// button rect, with the pen set to the stored colour.
void TextBitmapButton::paintCaption(QPainter& painter) {
    if (text().isEmpty()) return;
    painter.setPen(m_TextColour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace app
