// The tooltips of the dialog's value fields and buttons, in the language chosen at start.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace app {

struct ToolTipRow {
    int stringId;   // English text; Japanese at the next id
    int controlId;  // the dialog's control
};

// In the order the dialog adds them.
inline constexpr ToolTipRow TOOL_TIPS[] = {
    {170, 1079}, {190, 1044}, {240, 1045}, {250, 1046}, {290, 1047}, {200, 1030}, {210, 1036},
    {220, 1009}, {100, 1003}, {110, 1004}, {120, 1029}, {130, 1005}, {340, 1006},
};

// The text of a string id in the language of the offset (0 English, 1 Japanese).
QString toolTipText(int stringId, int languageOffset);
// Gives every control of the table its tooltip; controls the lookup does not find are skipped.
void addToolTips(const std::function<QWidget*(int controlId)>& controlById, int languageOffset);

}  // namespace app
