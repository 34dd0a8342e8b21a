#include "TavrinCaptureView.h"

#include <algorithm>
#include <atomic>

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QUrl>

#include "DialogLayout.h"
#include "DialogText.h"
#include "LevelMeterWidget.h"
#include "PreviewWidget.h"
#include "SaveFileFilter.h"
#include "TavrinCaptureDlg.h"
#include "ToolTips.h"

namespace app {

namespace {

// The level meter DrawLevelMeter feeds; set while a view exists.
std::atomic<LevelMeterWidget*> s_LevelMeter{nullptr};

QString toQString(const std::u16string& text) { return QString::fromStdU16String(text); }

struct FieldPlace {
    Field field;
    QRect at;
    bool blackFrame;
};

struct LabelPlace {
    const char* text;
    QRect at;
    Qt::Alignment alignment;
};

}  // namespace

TavrinCaptureView::TavrinCaptureView(int languageOffset, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Video Capture for Tavrin"));
    setFixedSize(dialogClientSize());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(dialogFont());

    m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [this](const plat::Message& message) {
        return m_Dialog ? m_Dialog->HandleMessage(message) : 0;
    });
    // Messages arrive on the libraries' threads; they are handled on the UI thread, in order.
    m_Port->setWakeup([this] { m_UiCalls.post([this] { m_Port->dispatch(); }); });

    // Dark grey with light grey texts; lists and edits black.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(35, 35, 35));
    colours.setColor(QPalette::Button, QColor(35, 35, 35));
    colours.setColor(QPalette::Base, QColor(0, 0, 0));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(role, QColor(192, 192, 192));
    setPalette(colours);

    m_PreviewArea = dialogUnits(13, 36, 274, 180);
    m_Preview = new PreviewWidget(this);
    m_Preview->place(m_PreviewArea);
    m_RecordingIndicator = new QLabel(this);
    m_RecordingIndicator->setGeometry(dialogUnits(303, 8, 97, 13));
    showRecordingIndicator(false);
    // A picture control takes the size of its picture.
    m_LevelMeter = new LevelMeterWidget(plat::systemClock(), this);
    m_LevelMeter->setGeometry(QRect(dialogUnits(17, 232, 153, 18).topLeft(), m_LevelMeter->sizeHint()));
    s_LevelMeter.store(m_LevelMeter);

    const LabelPlace labels[] = {
        {"File Name", dialogUnits(7, 275, 50, 8), Qt::AlignLeft},
        // Above its field: beside it the level meter's picture, wider than its place, leaves too
        // little room for the label at the dialog's size.
        {"TimeCode", dialogUnits(223, 224, 62, 8), Qt::AlignLeft},
        {"Disk space (MB)", dialogUnits(303, 254, 50, 8), Qt::AlignLeft},
        {"Length", dialogUnits(303, 235, 20, 8), Qt::AlignLeft},
        {"Video Input", dialogUnits(302, 27, 34, 8), Qt::AlignLeft},
        {"Format", dialogUnits(302, 76, 22, 8), Qt::AlignLeft},
        {"Image Width", dialogUnits(302, 95, 36, 8), Qt::AlignLeft},
        {"Image Height", dialogUnits(302, 113, 39, 8), Qt::AlignLeft},
        {"Frame Rate", dialogUnits(302, 132, 35, 8), Qt::AlignLeft},
        {"Video Capture for Tavrin Version 1.1", dialogUnits(300, 278, 98, 8), Qt::AlignRight},
    };
    for (const LabelPlace& label : labels) addLabel(label.text, label.at, label.alignment);
    m_VersionLabel = m_Labels.back();

    const FieldPlace fields[] = {
        {Field::FileName, dialogUnits(42, 273, 200, 12), false},
        {Field::TimeCode, dialogUnits(223, 233, 62, 14), true},
        {Field::DiskSpace, dialogUnits(357, 251, 43, 12), false},
        {Field::Length, dialogUnits(331, 233, 69, 12), false},
        {Field::Format, dialogUnits(332, 74, 68, 12), false},
        {Field::Width, dialogUnits(351, 93, 49, 12), false},
        {Field::Height, dialogUnits(351, 111, 49, 12), false},
        {Field::FrameRate, dialogUnits(351, 129, 49, 12), false},
    };
    for (const FieldPlace& place : fields) m_Fields[place.field] = addField(place.at, place.blackFrame);
    // The lengths are drawn white on black, centred.
    for (Field drawn : {Field::Length, Field::TimeCode}) {
        QLabel* field = m_Fields[drawn];
        QPalette black = field->palette();
        black.setColor(QPalette::Window, Qt::black);
        black.setColor(QPalette::WindowText, Qt::white);
        field->setPalette(black);
        field->setAutoFillBackground(true);
        field->setAlignment(Qt::AlignCenter);
    }
    m_Controls[Control::FileName] = m_Fields[Field::FileName];

    m_VideoInput = new QComboBox(this);
    // To the window's margin: the names of the devices and their buses need the room.
    m_VideoInput->setGeometry(dialogUnits(303, 38, 101, 12));
    // The list that drops down is a window of its own: black with light grey texts, given to it.
    QPalette listColours = palette();
    listColours.setColor(QPalette::Window, Qt::black);
    m_VideoInput->view()->setPalette(listColours);
    m_VideoInput->view()->window()->setPalette(listColours);
    m_Controls[Control::VideoInput] = m_VideoInput;
    connect(m_VideoInput, &QComboBox::activated, this, [this](int) {
        if (!m_Filling && m_Dialog) m_Dialog->OnSelchangeVideoInput();
    });

    m_Buttons = createDialogButtons(this, languageOffset);
    m_Buttons.record->setGeometry(dialogUnits(303, 195, 27, 30));
    m_Buttons.stop->setGeometry(dialogUnits(332, 195, 26, 30));
    m_Buttons.screenshot->setGeometry(dialogUnits(373, 195, 26, 30));
    m_Buttons.change->setGeometry(dialogUnits(245, 272, 34, 14));
    m_Buttons.openFolder->setGeometry(dialogUnits(281, 272, 15, 14));
    m_Controls[Control::Record] = m_Buttons.record;
    m_Controls[Control::Stop] = m_Buttons.stop;
    m_Controls[Control::Screenshot] = m_Buttons.screenshot;
    m_Controls[Control::Change] = m_Buttons.change;
    m_Controls[Control::OpenFolder] = m_Buttons.openFolder;
    const std::pair<QAbstractButton*, void (TavrinCaptureDlg::*)()> clicks[] = {
        {m_Buttons.record, &TavrinCaptureDlg::OnRecord},
        {m_Buttons.stop, &TavrinCaptureDlg::OnStop},
        {m_Buttons.screenshot, &TavrinCaptureDlg::OnScreenShot},
        {m_Buttons.change, &TavrinCaptureDlg::OnChangeFileName},
        {m_Buttons.openFolder, &TavrinCaptureDlg::OnOpenFolder},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this, [this, handler = handler] {
            if (m_Dialog) (m_Dialog->*handler)();
        });

    const std::map<int, QWidget*> byControlId = {
        {1079, m_VideoInput},
        {1044, m_Fields[Field::Format]},
        {1045, m_Fields[Field::Width]},
        {1046, m_Fields[Field::Height]},
        {1047, m_Fields[Field::FrameRate]},
        {1030, m_Fields[Field::DiskSpace]},
        {1036, m_Fields[Field::Length]},
        {1009, m_Fields[Field::FileName]},
    };
    addToolTips(
        [&](int id) {
            auto it = byControlId.find(id);
            return it == byControlId.end() ? nullptr : it->second;
        },
        languageOffset);
    m_FileNameTip = m_Fields[Field::FileName]->toolTip();
    m_InfoDialog = std::make_unique<InfoDialog>();
    fitLabels();
}

TavrinCaptureView::~TavrinCaptureView() {
    s_LevelMeter.store(nullptr);
    m_Port->setWakeup(nullptr);
    m_Port->close();
}

void TavrinCaptureView::attach(TavrinCaptureDlg* dialog) { m_Dialog = dialog; }

void TavrinCaptureView::DrawLevelMeter(uint16_t* left, uint16_t* right, uint8_t* updated) {
    if (LevelMeterWidget* meter = s_LevelMeter.load()) meter->onLevels(left, right, updated);
}

WindowHandle TavrinCaptureView::previewHandle() const { return m_Preview->handle(); }

QLabel* TavrinCaptureView::addLabel(const char* text, const QRect& at, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setGeometry(at);
    label->setAlignment(alignment | Qt::AlignVCenter);
    m_Labels.push_back(label);
    return label;
}

void TavrinCaptureView::fitLabels() {
    // The layout's places were made for a narrower font: a label takes the free room on its far
    // side, up to the control beside it (the file-name label its field, the time-code label the
    // level meter, whose picture is wider than its place), and never runs under that control.
    QList<QRect> controls;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (std::find(m_Labels.begin(), m_Labels.end(), child) == m_Labels.end())
            controls.append(child->geometry());
    int common = font().pixelSize();
    for (QLabel* label : m_Labels) {
        QRect place = label->geometry();
        if (label->alignment() & Qt::AlignRight)
            place.setLeft(kLabelGap);
        else
            place.setRight(width() - 1 - kLabelGap);
        label->setGeometry(clearOf(place, label->alignment(), controls));
        if (label != m_VersionLabel) common = std::min(common, fittingPixelSize(label, font()));
    }
    // The labels of the controls in one size, the largest at which all fit; the version line alone.
    QFont labelFont = font();
    labelFont.setPixelSize(common);
    for (QLabel* label : m_Labels) {
        if (label == m_VersionLabel)
            fitText(label, font());
        else
            label->setFont(labelFont);
    }
}

QLabel* TavrinCaptureView::addField(const QRect& at, bool blackFrame) {
    auto* field = new QLabel(this);
    field->setGeometry(at);
    field->setFrameShape(blackFrame ? QFrame::Box : QFrame::Panel);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return field;
}

void TavrinCaptureView::clearDevices() {
    m_Filling = true;
    m_VideoInput->clear();
    m_VideoInput->setCurrentIndex(-1);
    m_Filling = false;
}

void TavrinCaptureView::addDevice(const std::u16string& text) {
    // The first item added to an empty list would select itself; the dialog chooses the selection.
    m_Filling = true;
    const int selected = m_VideoInput->currentIndex();
    m_VideoInput->addItem(toQString(text));
    m_VideoInput->setCurrentIndex(selected);
    m_Filling = false;
    fitDeviceNames();
}

void TavrinCaptureView::fitDeviceNames() {
    // Every name whole: the box takes the largest size of the dialog's font, down to the smallest,
    // at which the longest fits; the list that drops down is as wide as its longest name.
    QStyleOptionComboBox option;
    option.initFrom(m_VideoInput);
    option.frame = true;
    const int room =
        style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_VideoInput)
            .width();
    QFont font = this->font();
    auto widest = [&](const QFont& f) {
        int width = 0;
        for (int i = 0; i < m_VideoInput->count(); ++i)
            width = std::max(width, QFontMetrics(f).horizontalAdvance(m_VideoInput->itemText(i)));
        return width;
    };
    while (font.pixelSize() > kSmallestTextPixels && widest(font) > room)
        font.setPixelSize(font.pixelSize() - 1);
    m_VideoInput->setFont(font);
    m_VideoInput->view()->setFont(this->font());
    m_VideoInput->view()->setMinimumWidth(widest(this->font()) +
                                          2 * QFontMetrics(this->font()).averageCharWidth());
}

void TavrinCaptureView::selectDevice(int index) {
    m_Filling = true;
    m_VideoInput->setCurrentIndex(index);
    m_Filling = false;
}

int TavrinCaptureView::selectedDevice() const { return m_VideoInput->currentIndex(); }

void TavrinCaptureView::setFieldText(Field field, const std::u16string& text) {
    QLabel* shown = m_Fields.at(field);
    const QString full = toQString(text);
    m_FieldTexts[field] = full;
    if (field == Field::FileName) {
        // A path is cut in the middle at the dialog's size, never shrunk to an unreadable one; the
        // tooltip holds it whole.
        elideToFit(shown, full, font());
        shown->setToolTip(full.isEmpty() ? m_FileNameTip : m_FileNameTip + QLatin1Char('\n') + full);
        return;
    }
    shown->setText(full);
    fitText(shown, font());
}

QString TavrinCaptureView::fieldText(Field field) const {
    const auto it = m_FieldTexts.find(field);
    return it == m_FieldTexts.end() ? QString() : it->second;
}

void TavrinCaptureView::setEnabled(Control control, bool enabled) {
    m_Controls.at(control)->setEnabled(enabled);
}

ToggleBitmapButton* TavrinCaptureView::latchButton(LatchButton button) const {
    return button == LatchButton::Record ? m_Buttons.record : m_Buttons.stop;
}

bool TavrinCaptureView::isLatched(LatchButton button) const { return latchButton(button)->isLatched(); }

void TavrinCaptureView::setLatched(LatchButton button, bool latched) {
    latchButton(button)->setState(latched ? 1 : 0);
}

BoxAnswer TavrinCaptureView::messageBox(const std::u16string& text, const std::u16string& caption,
                                        BoxIcon icon, BoxButtons buttons) {
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                   QMessageBox::Question, QMessageBox::Information};
    QMessageBox box(kIcons[static_cast<int>(icon)], toQString(caption), toQString(text),
                    buttons == BoxButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    this);
    // A window of its own: the dialog's colours are given to it.
    box.setPalette(palette());
    const int answer = box.exec();
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

ClientRect TavrinCaptureView::previewArea() const {
    return {m_PreviewArea.left(), m_PreviewArea.top(), m_PreviewArea.left() + m_PreviewArea.width(),
            m_PreviewArea.top() + m_PreviewArea.height()};
}

void TavrinCaptureView::placePreview(const ClientRect& rect) {
    m_Preview->place(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    m_Preview->update();
}

void TavrinCaptureView::clearLevelMeter() { m_LevelMeter->clear(); }

void TavrinCaptureView::showRecordingIndicator(bool recording) {
    // A lamp: red with its label while recording, dark when idle.
    const QSize size = m_RecordingIndicator->size();
    QPixmap picture(size);
    picture.fill(QColor(35, 35, 35));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lamp = size.height() - 6;
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(recording ? QColor(230, 30, 30) : QColor(60, 60, 60));
    painter.drawEllipse(QRect(3, 3, lamp, lamp));
    if (recording) {
        painter.setPen(QColor(230, 30, 30));
        painter.drawText(QRect(lamp + 8, 0, size.width() - lamp - 8, size.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("REC"));
    }
    painter.end();
    m_RecordingIndicator->setPixmap(picture);
}

std::optional<std::u16string> TavrinCaptureView::chooseSaveFile(const std::u16string& filter,
                                                                const std::u16string& defaultExtension,
                                                                const std::u16string& initialPath) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // No overwrite prompt: the record handler never writes over an existing file anyway.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(saveFileNameFilters(filter));
    dialog.setDefaultSuffix(toQString(defaultExtension));
    // A folder that is gone would leave the dialog in the working folder with a relative name: it
    // opens in the nearest folder above that exists, with the name.
    const QFileInfo initial(toQString(initialPath));
    QString folder = initial.absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    dialog.setDirectory(folder);
    dialog.selectFile(folder == initial.absolutePath() ? initial.absoluteFilePath() : initial.fileName());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first().toStdU16String();
}

bool TavrinCaptureView::openFolder(const std::u16string& folder) {
    // A file URL, never a command line: the folder name is not interpreted. False when the desktop
    // has no program to open it with (xdg-open).
    return QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(folder)));
}

void TavrinCaptureView::closeWindow() {
    if (m_Destroyed) return;
    m_Destroyed = true;
    m_InfoDialog.reset();
    if (m_Dialog) m_Dialog->OnDestroy();
    m_Dialog = nullptr;
    done(QDialog::Accepted);
}

void TavrinCaptureView::closeEvent(QCloseEvent* event) {
    // The window goes only through closeWindow (after the logic agreed), never by itself.
    event->ignore();
    if (m_Destroyed) return;
    if (m_Dialog)
        m_Dialog->OnClose();
    else
        closeWindow();
}

void TavrinCaptureView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace app
