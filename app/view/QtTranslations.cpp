// Qt's own translations.
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "Log.h"

namespace app {

QtTranslations::QtTranslations(bool japanese) {
    if (!japanese) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase_ja holds the texts of the widgets; it comes with the distribution's Qt translations.
    if (!m_Translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                           QStringLiteral("_"), folder)) {
        plat::log(plat::LogLevel::Warn, "app", "Qt's Japanese texts are not in %s (qt6-translations-l10n)",
                  folder.toUtf8().constData());
        return;
    }
    m_Installed = QCoreApplication::installTranslator(&m_Translator);
}

QtTranslations::~QtTranslations() {
    if (m_Installed) QCoreApplication::removeTranslator(&m_Translator);
}

}  // namespace app
