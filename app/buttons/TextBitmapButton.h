// A picture button that also draws its caption, centred on one line, in its text colour.
#pragma once

#include <QColor>

#include "BitmapButton.h"

namespace app {

class TextBitmapButton : public BitmapButton {
public:
    explicit TextBitmapButton(QColor textColour = Qt::black, QWidget* parent = nullptr);

    QColor textColour() const { return m_TextColour; }

protected:
    void paintCaption(QPainter& painter) override;

private:
    QColor m_TextColour;
};

}  // namespace app
