// The save-file dialog's filter in the dialog's "Name(*.x)|*.x|...||" form as Qt name filters.
#pragma once

#include <QStringList>

#include <string>

namespace app {

// One Qt filter per name and pattern pair; a name that does not end in its pattern in
// parentheses gets it appended, since Qt reads the patterns from there.
QStringList saveFileNameFilters(const std::u16string& filter);

}  // namespace app
