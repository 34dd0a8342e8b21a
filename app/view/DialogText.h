// The dialog's texts at the fixed layout: one font for the whole dialog, and texts that keep to
// their controls. The layout's places were made for a narrow font; a text that does not fit its
// control is drawn in a smaller size rather than cut off.
#pragma once

#include <QFont>
#include <QList>
#include <QRect>

class QLabel;
class QWidget;

namespace app {

// The smallest size a text shrinks to, in pixels; still legible.
constexpr int kSmallestTextPixels = 8;
// Pixels a label keeps from the control beside it.
constexpr int kLabelGap = 3;

// The proportional Japanese gothic that scripts/setup installs (the layout's base units are those
// of such a font at 9 pt, which is 12 px at the layout's scale), else the desktop's sans serif. It
// holds the Japanese texts too.
QFont dialogFont();

// The largest pixel size of `base`, down to kSmallestTextPixels, at which the label's text fits
// its width.
int fittingPixelSize(const QLabel* label, const QFont& base);
// The label's text in that size.
void fitText(QLabel* label, const QFont& base);

// The text in the label's place at the size of `base`, cut in the middle where it does not fit
// ("/home/u/Vid…/Material.dv"): a path keeps its start and its name readable.
void elideToFit(QLabel* label, const QString& text, const QFont& base);

// The place of a label aligned to `alignment`, cut back on its far side where one of `others`
// overlaps it, so its text never runs under a neighbouring control.
QRect clearOf(const QRect& place, Qt::Alignment alignment, const QList<QRect>& others);

}  // namespace app
