// The test run's QApplication; QT_QPA_PLATFORM=offscreen comes from the test presets, and is set
// here too when nothing chose a platform, so a test never needs a display.
#include "QtTestApplication.h"

#include <cstdlib>

#include <QApplication>

// Fontconfig keeps a cache for the process's life that LeakSanitizer reports once text is drawn;
// it is the library's, not ours. SDL's global state (its sound system, set up when the decoder
// library plays) becomes unreachable when the program unloads that library at shut-down, which
// LeakSanitizer reports the same way. (Read only in builds with LeakSanitizer.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libSDL2\n"; }

namespace apptest {

QApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "app-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);  // left to the exit: widgets of static tests may outlive main
    }();
    return *application;
}

}  // namespace apptest
