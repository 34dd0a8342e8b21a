#include "TavrinCaptureApp.h"

#include <QApplication>
#include <QMessageBox>

#include "AppSettings.h"
#include "LibraryBinding.h"
#include "ProgramFile.h"
#include "SettingsFiles.h"
#include "SingleInstanceLock.h"
#include "TavrinCaptureDlg.h"
#include "TavrinCaptureView.h"
#include "UiLanguage.h"

namespace app {

namespace {

// The dialog's settings in the two INI files of the settings folder.
class FileSettingsStore : public SettingsStore {
public:
    explicit FileSettingsStore(std::string folder) : m_Files(std::move(folder)) {}
    void load(AppSettings& settings) override { m_Files.load(settings); }
    void save(const AppSettings& settings) override { m_Files.save(settings); }

private:
    SettingsFiles m_Files;
};

}  // namespace

int TavrinCaptureApp::run(int argc, char** argv) {
    const ProgramFile program = runningProgramFile(argc > 0 ? argv[0] : nullptr);
    const SingleInstanceLock instance(SingleInstanceLock::defaultRuntimeDir(), program.name);
    if (!instance.acquired()) return 0;

    QApplication application(argc, argv);
    const int languageOffset = uiLanguageOffset();

    DialogFolders folders;
    folders.moduleDir = program.folder;
    folders.settingsDir = settingsFolder();
    folders.saveDir = defaultSettings().saveDir;

    TavrinCaptureView view(languageOffset);
    LibraryBinding libraries(program.folder, [&view](const std::u16string& text) {
        QMessageBox::critical(&view, QString(), QString::fromStdU16String(text));
    });
    FileSettingsStore settings(folders.settingsDir);
    TavrinCaptureDlg dialog(libraries, view, settings, folders, languageOffset);
    dialog.setWindows(view.handle(), view.previewHandle());
    view.attach(&dialog);

    dialog.OnCreate();
    dialog.OnInitDialog();
    view.exec();
    return 0;
}

}  // namespace app
