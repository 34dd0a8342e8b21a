// Resource 102 at a fixed scale: one dialog unit is 1.5 px across and 1.625 px down, positions
// relative to the client area.
#pragma once

#include <QRect>
#include <QSize>

namespace app {

constexpr double kDialogUnitX = 1.5;
constexpr double kDialogUnitY = 1.625;

inline QRect dialogUnits(int x, int y, int width, int height) {
    const int left = static_cast<int>(x * kDialogUnitX + 0.5);
    const int top = static_cast<int>(y * kDialogUnitY + 0.5);
    const int right = static_cast<int>((x + width) * kDialogUnitX + 0.5);
    const int bottom = static_cast<int>((y + height) * kDialogUnitY + 0.5);
    return QRect(left, top, right - left, bottom - top);
}

// The client area: 407 x 293 dialog units.
inline QSize dialogClientSize() { return dialogUnits(0, 0, 407, 293).size(); }

}  // namespace app
