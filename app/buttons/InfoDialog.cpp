// Hidden information dialog: 245 x 35 dialog units, one text at 7,14 of 231 x 8, at the dialog's
// scale of 1.5 x 1.625 pixels a unit.
#include "InfoDialog.h"

#include <QLabel>

namespace app {

InfoDialog::InfoDialog() : QDialog(nullptr), m_Text(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(368, 57);
    m_Text->setGeometry(11, 23, 347, 13);
    m_Text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace app
