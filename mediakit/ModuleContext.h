// Module contexts: what a component needs from the program around it. The renders get the
// player's window context, whose window handle names the preview window.
#pragma once

#include "ClassIdentity.h"
#include "WindowHandle.h"

namespace UMC {

class ModuleContext : public KitObject {
    UMC_CLASS_IDENTITY(ModuleContext, KitObject)
public:
    ~ModuleContext() override = default;
};

class WindowContext : public ModuleContext {
    UMC_CLASS_IDENTITY(WindowContext, ModuleContext)
public:
    WindowHandle m_hWnd = nullptr;  // the preview window
    // The file-writer renders append to their files rather than start them anew: a pipeline built
    // again for a stream that changed goes on with what the one before it wrote.
    bool m_bAppendToFiles = false;
    // Which files a file-writer render opened since they were named: only those are appended to. A
    // track that comes only with a later pipeline starts its file anew, whatever an older session
    // left in it.
    bool m_bAudioFileOpened = false;
    bool m_bVideoFileOpened = false;

    // Files named anew: they start anew.
    void ForgetFiles() { m_bAppendToFiles = m_bAudioFileOpened = m_bVideoFileOpened = false; }
};

}  // namespace UMC
