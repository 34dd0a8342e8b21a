/*
 * Checks the single-instance lock before any QApplication exists. It then fills the dialog folders
 * from the program's folder, the settings folder and the default save folder, and runs one session
 * until it closes. Both paths return 0.
 */
#include "TavrinCaptureApp.h"

#include <QApplication>

#include "AppSettings.h"
#include "ProgramFile.h"
#include "ProgramSession.h"
#include "QtTranslations.h"
#include "SingleInstanceLock.h"
#include "UiLanguage.h"

namespace app {

int TavrinCaptureApp::run(int argc, char** argv) {
    const ProgramFile program = runningProgramFile(argc > 0 ? argv[0] : nullptr);
    // The lock object lives until run returns, so it is held for the whole session.
    const SingleInstanceLock instance(SingleInstanceLock::defaultRuntimeDir(), program.name);
    if (!instance.acquired()) return 0;

    QApplication application(argc, argv);
    const QtTranslations qtTexts(uiLanguageIsJapanese());
    DialogFolders folders;
    folders.moduleDir = program.folder;
    folders.settingsDir = settingsFolder();
    folders.saveDir = defaultSettings().saveDir;

    ProgramSession session(std::move(folders), uiLanguageOffset());
    session.start();
    session.exec();
    return 0;
}

}  // namespace app
