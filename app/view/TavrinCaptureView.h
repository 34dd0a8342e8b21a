// The main dialog's window: Qt widgets at resource 102's positions that show what the dialog's
// logic asks (DialogView), pass the user's actions to it, and deliver the dialog's message port on
// the UI thread.
#pragma once

#include <QDialog>

#include <map>
#include <memory>
#include <vector>

#include "DialogButtons.h"
#include "DialogView.h"
#include "InfoDialog.h"
#include "MessagePort.h"
#include "UiThreadCaller.h"

class QComboBox;
class QLabel;

namespace app {

class LevelMeterWidget;
class PreviewWidget;
class TavrinCaptureDlg;

class TavrinCaptureView : public QDialog, public DialogView {
public:
    explicit TavrinCaptureView(int languageOffset, QWidget* parent = nullptr);
    ~TavrinCaptureView() override;

    // Connects the logic; from then on the port's messages reach it.
    void attach(TavrinCaptureDlg* dialog);
    // The decoder's level callback (its monitor thread): feeds the level meter of the view that
    // exists. The decoder is destroyed before the view.
    static void DrawLevelMeter(uint16_t* left, uint16_t* right, uint8_t* updated);
    WindowHandle handle() const { return m_Port->handle(); }
    WindowHandle previewHandle() const;
    PreviewWidget* preview() const { return m_Preview; }
    QComboBox* videoInput() const { return m_VideoInput; }
    LevelMeterWidget* levelMeter() const { return m_LevelMeter; }
    QString fieldText(Field field) const;

    void clearDevices() override;
    void addDevice(const std::u16string& text) override;
    void selectDevice(int index) override;
    int selectedDevice() const override;
    void setFieldText(Field field, const std::u16string& text) override;
    void setEnabled(Control control, bool enabled) override;
    bool isLatched(LatchButton button) const override;
    void setLatched(LatchButton button, bool latched) override;
    BoxAnswer messageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                         BoxButtons buttons) override;
    ClientRect previewArea() const override;
    void placePreview(const ClientRect& rect) override;
    void showRecordingIndicator(bool recording) override;
    void clearLevelMeter() override;
    std::optional<std::u16string> chooseSaveFile(const std::u16string& filter,
                                                 const std::u16string& defaultExtension,
                                                 const std::u16string& initialPath) override;
    bool openFolder(const std::u16string& folder) override;
    void closeWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter and Escape never close the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* addLabel(const char* text, const QRect& at, Qt::Alignment alignment);
    QLabel* addField(const QRect& at, bool blackFrame);
    // Cuts the labels back from the controls they overlap and fits their texts.
    void fitLabels();
    // The device names in the Video Input box and its list, whole.
    void fitDeviceNames();
    ToggleBitmapButton* latchButton(LatchButton button) const;

    UiThreadCaller m_UiCalls;  // first: destroyed last, after everything that posts to it
    TavrinCaptureDlg* m_Dialog = nullptr;
    std::shared_ptr<plat::MessagePort> m_Port;
    PreviewWidget* m_Preview = nullptr;
    QRect m_PreviewArea;
    QLabel* m_RecordingIndicator = nullptr;
    LevelMeterWidget* m_LevelMeter = nullptr;
    QComboBox* m_VideoInput = nullptr;
    std::vector<QLabel*> m_Labels;
    QLabel* m_VersionLabel = nullptr;  // the program's name and version, not a control's label
    std::map<Field, QLabel*> m_Fields;
    std::map<Field, QString> m_FieldTexts;  // in full: a field may show its text cut
    QString m_FileNameTip;                  // the file-name field's tooltip without the path
    std::map<Control, QWidget*> m_Controls;
    DialogButtons m_Buttons;
    std::unique_ptr<InfoDialog> m_InfoDialog;
    bool m_Filling = false;  // the list is being rebuilt: its selection changes are not the user's
    bool m_Destroyed = false;
};

}  // namespace app
