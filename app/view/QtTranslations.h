// Qt's own texts (the buttons of message boxes, the file dialog) in the program's language: the
// translations that Qt ships for it, installed on the application while this object lives.
#pragma once

#include <QTranslator>

namespace app {

class QtTranslations {
public:
    // Installs Qt's Japanese texts when `japanese`; English needs none.
    explicit QtTranslations(bool japanese);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    bool installed() const { return m_Installed; }

private:
    QTranslator m_Translator;
    bool m_Installed = false;
};

}  // namespace app
