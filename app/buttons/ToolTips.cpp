// Tooltips of the dialog.
#include "ToolTips.h"

#include <QWidget>

#include "StringTable.h"

namespace app {

// The offset is added to the id: id 100 with offset 1 loads string 101. A null from loadString
// gives an empty QString.
QString toolTipText(int stringId, int languageOffset) {
    const char* text = loadString(stringId + languageOffset);
    return text ? QString::fromUtf8(text) : QString();
}

void addToolTips(const std::function<QWidget*(int controlId)>& controlById, int languageOffset) {
    for (const ToolTipRow& row : TOOL_TIPS) {
        if (QWidget* control = controlById(row.controlId))
            control->setToolTip(toolTipText(row.stringId, languageOffset));
    }
}

}  // namespace app
