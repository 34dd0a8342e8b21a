// The pictures of the dialog's five buttons, drawn in code: for each button one picture per state
// (normal, selected while pushed or latched, disabled). Each picture is opaque and has the size the
// button takes.
#pragma once

#include <QPixmap>

namespace app {

enum class ButtonPicture { Record, Stop, Screenshot, Change, OpenFolder };

struct ButtonPictureSet {
    QPixmap normal;
    QPixmap selected;
    QPixmap disabled;
};

ButtonPictureSet drawButtonPictures(ButtonPicture which);

}  // namespace app
