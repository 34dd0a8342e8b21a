// A latching picture button: a completed click (mouse released over the button, or the keyboard)
// latches it before the click is reported, and a latched button shows its selected picture whether
// it is enabled or not, so Record and Stop show whether a recording runs. The program releases it.
// With latch mode 1 a click only ever latches; with any other mode a click toggles.
#pragma once

#include "TextBitmapButton.h"

namespace app {

class ToggleBitmapButton : public TextBitmapButton {
public:
    static constexpr int LATCH_ONLY = 1;

    explicit ToggleBitmapButton(QColor textColour = Qt::black, int latchMode = LATCH_ONLY,
                                QWidget* parent = nullptr);

    int latchMode() const { return m_LatchMode; }
    int state() const { return m_State; }  // 1 latched, 0 released
    bool isLatched() const { return m_State == 1; }
    // Sets the state and redraws the button.
    void setState(int state);

protected:
    // Runs on every completed click only, before clicked() is emitted.
    void nextCheckState() override;
    const QPixmap& currentPicture() const override;

private:
    int m_LatchMode;
    int m_State = 0;
};

}  // namespace app
