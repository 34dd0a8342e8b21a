/*
 * Splits the filter at '|' and takes name and pattern pairs. "Video|*.dv||" gives "Video (*.dv)",
 * and the empty pair stops the loop.
 */
#include "SaveFileFilter.h"

namespace app {

QStringList saveFileNameFilters(const std::u16string& filter) {
    const QStringList parts = QString::fromStdU16String(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        if (name.isEmpty() || pattern.isEmpty()) break;  // the closing "||"
        const QString shown = QLatin1Char('(') + pattern + QLatin1Char(')');
        filters << (name.endsWith(shown) ? name : name + QLatin1Char(' ') + shown);
    }
    return filters;
}

}  // namespace app
