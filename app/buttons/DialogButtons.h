// The five picture buttons of the main dialog, made as the dialog's initialisation sets them up:
// their pictures and sizes, Record, Stop and Screenshot disabled, Change and Open folder enabled,
// Stop latched, each with its tooltip. The dialog places them.
#pragma once

#include "BitmapButton.h"
#include "ToggleBitmapButton.h"

class QWidget;

namespace app {

struct DialogButtons {
    ToggleBitmapButton* record = nullptr;  // control 1003
    ToggleBitmapButton* stop = nullptr;    // control 1004
    BitmapButton* screenshot = nullptr;    // control 1029
    BitmapButton* change = nullptr;        // control 1005
    BitmapButton* openFolder = nullptr;    // control 1006
};

// The buttons become children of the dialog; languageOffset chooses the tooltips' language.
DialogButtons createDialogButtons(QWidget* dialog, int languageOffset);

}  // namespace app
