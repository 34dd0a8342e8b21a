// A picture button: one picture for each state, the selected one while the button is held down,
// the disabled one while it is disabled, else the normal one. It takes the size of its normal
// picture and draws no text.
#pragma once

#include <QAbstractButton>

#include "ButtonPictures.h"

namespace app {

class BitmapButton : public QAbstractButton {
public:
    explicit BitmapButton(QWidget* parent = nullptr);

    // Takes the pictures and sizes the button to the normal one.
    void setPictures(ButtonPictureSet pictures);
    const ButtonPictureSet& pictures() const { return m_Pictures; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The picture the button shows in its present state.
    virtual const QPixmap& currentPicture() const;
    // Drawn over the picture; nothing here.
    virtual void paintCaption(QPainter& painter);

private:
    ButtonPictureSet m_Pictures;
};

}  // namespace app
