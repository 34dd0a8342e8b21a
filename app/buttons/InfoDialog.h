// A hidden information dialog with one line of text. The main dialog creates it at start, without
// a parent, and destroys it when it closes; nothing shows it or fills its text.
#pragma once

#include <QDialog>

class QLabel;

namespace app {

class InfoDialog : public QDialog {
public:
    InfoDialog();

    QLabel* text() const { return m_Text; }

private:
    QLabel* m_Text;
};

}  // namespace app
