// The test run's QApplication; QT_QPA_PLATFORM=offscreen comes from the test presets, and is set
// here too when nothing chose a platform, so a test never needs a display.
#include "QtTestApplication.h"

#include <cstdlib>

#include <QApplication>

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
