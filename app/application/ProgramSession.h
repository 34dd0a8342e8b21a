// The program's parts wired together: the dialog's window, the library binding, the settings files
// and the dialog's logic. The application runs it modally; the end-to-end test drives it in its own
// event loop.
#pragma once

#include <memory>

#include "LibraryBinding.h"
#include "SettingsStore.h"
#include "TavrinCaptureDlg.h"
#include "TavrinCaptureView.h"

namespace app {

class ProgramSession {
public:
    ProgramSession(DialogFolders folders, int languageOffset);
    ~ProgramSession();

    // Creates the dialog (libraries loaded, folders set), initialises it (settings read,
    // WM_START_CAPTURE posted) and shows the window.
    void start();
    // Runs the dialog until it closes.
    int exec();

    TavrinCaptureView& view() { return *m_View; }
    TavrinCaptureDlg& dialog() { return *m_Dialog; }

private:
    std::unique_ptr<TavrinCaptureView> m_View;
    std::unique_ptr<LibraryBinding> m_Libraries;
    std::unique_ptr<SettingsStore> m_Settings;
    std::unique_ptr<TavrinCaptureDlg> m_Dialog;
};

}  // namespace app
