// Set-up of the dialog's buttons.
#include "DialogButtons.h"

#include <QWidget>

#include "StringTable.h"
#include "ToolTips.h"

namespace app {
namespace {

// One row per button: the control id becomes the button's object name, toggle picks the latching
// class, and toolTipId is the English string id that the language offset shifts.
struct ButtonRow {
    int controlId;
    ButtonPicture picture;
    bool toggle;
    bool enabledAtStart;
    int toolTipId;
};

// In the order the dialog sets them up.
constexpr ButtonRow BUTTONS[] = {
    {1003, ButtonPicture::Record, true, false, IDS_TIP_RECORD},
    {1004, ButtonPicture::Stop, true, false, IDS_TIP_STOP},
    {1029, ButtonPicture::Screenshot, false, false, IDS_TIP_SCREENSHOT},
    {1005, ButtonPicture::Change, false, true, IDS_TIP_CHANGE},
    {1006, ButtonPicture::OpenFolder, false, true, IDS_TIP_OPEN_FOLDER},
};

// Toggle rows get a latch-only ToggleBitmapButton with a black caption colour; the others get a
// plain BitmapButton. Either way the dialog is passed as parent. Row 1003 gets the object name
// "1003".
BitmapButton* makeButton(const ButtonRow& row, QWidget* dialog, int languageOffset) {
    BitmapButton* button = row.toggle
                               ? new ToggleBitmapButton(Qt::black, ToggleBitmapButton::LATCH_ONLY, dialog)
                               : new BitmapButton(dialog);
    button->setObjectName(QString::number(row.controlId));
    button->setPictures(drawButtonPictures(row.picture));
    button->setEnabled(row.enabledAtStart);
    button->setToolTip(toolTipText(row.toolTipId, languageOffset));
    return button;
}

}  // namespace

DialogButtons createDialogButtons(QWidget* dialog, int languageOffset) {
    BitmapButton* made[std::size(BUTTONS)];
    for (size_t i = 0; i < std::size(BUTTONS); ++i) made[i] = makeButton(BUTTONS[i], dialog, languageOffset);
    // The casts rely on BUTTONS keeping its two toggle rows, Record then Stop, first; the other
    // three follow in table order.
    DialogButtons buttons{static_cast<ToggleBitmapButton*>(made[0]),
                          static_cast<ToggleBitmapButton*>(made[1]), made[2], made[3], made[4]};
    // Stop starts latched though disabled, so it shows its selected picture.
    buttons.stop->setState(1);
    return buttons;
}

}  // namespace app
