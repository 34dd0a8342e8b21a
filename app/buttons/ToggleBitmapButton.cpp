// Latching picture button.
#include "ToggleBitmapButton.h"

namespace app {

ToggleBitmapButton::ToggleBitmapButton(QColor textColour, int latchMode, QWidget* parent)
    : TextBitmapButton(textColour, parent), m_LatchMode(latchMode) {}

void ToggleBitmapButton::setState(int state) {
    m_State = state;
    update();
}

void ToggleBitmapButton::nextCheckState() {
    // A press, or a release away from the button, never gets here: only a click that completes.
    if (m_LatchMode != LATCH_ONLY)
        setState(1 - m_State);
    else if (m_State == 0)
        setState(1);
}

const QPixmap& ToggleBitmapButton::currentPicture() const {
    return isLatched() ? pictures().selected : TextBitmapButton::currentPicture();
}

}  // namespace app
