/*
 * Builds the program's parts in the order they depend on each other. The view comes first. The
 * library binding is next, and its error texts appear as critical boxes over the view. Then comes
 * the file-backed settings store. Last is the dialog, which holds references to all three. The
 * dialog then gets the view's window handles and level-meter drawer, and the view is attached to
 * it. start must run before exec.
 */
#include "ProgramSession.h"

#include <QMessageBox>

#include "SettingsFiles.h"

namespace app {

namespace {

// The dialog's settings in the two INI files of the settings folder.
class FileSettingsStore : public SettingsStore {
public:
    explicit FileSettingsStore(std::string folder) : m_Files(std::move(folder)) {}
    void load(AppSettings& settings) override { m_Files.load(settings); }
    bool save(const AppSettings& settings) override { return m_Files.save(settings); }
    bool writeSaveDir(const std::string& saveDir) override { return m_Files.writeSaveDir(saveDir); }

private:
    SettingsFiles m_Files;
};

}  // namespace

ProgramSession::ProgramSession(DialogFolders folders, int languageOffset)
    : m_View(std::make_unique<TavrinCaptureView>(languageOffset)) {
    TavrinCaptureView* view = m_View.get();
    // The lambda keeps a raw pointer to the view. Members are destroyed in reverse order, so the
    // view outlives the libraries and the dialog that could call this.
    m_Libraries = std::make_unique<LibraryBinding>(folders.moduleDir, [view](const std::u16string& text) {
        QMessageBox::critical(view, QString(), QString::fromStdU16String(text));
    });
    m_Settings = std::make_unique<FileSettingsStore>(folders.settingsDir);
    m_Dialog = std::make_unique<TavrinCaptureDlg>(*m_Libraries, *m_View, *m_Settings, std::move(folders),
                                                  languageOffset);
    m_Dialog->setWindows(m_View->handle(), m_View->previewHandle());
    m_Dialog->setLevelMeterCallback(&TavrinCaptureView::DrawLevelMeter);
    m_View->attach(m_Dialog.get());
}

ProgramSession::~ProgramSession() {
    // A session that ends without its window closed still stops capture and unloads the libraries.
    m_View->closeWindow();
}

// OnCreate runs before OnInitDialog, and both run before show, so the window first appears with
// its libraries loaded and its settings read.
void ProgramSession::start() {
    m_Dialog->OnCreate();
    m_Dialog->OnInitDialog();
    m_View->show();
}

int ProgramSession::exec() { return m_View->exec(); }

}  // namespace app
