// One QApplication for a test executable that builds widgets. Tests call qtTestApplication() (or
// link a fixture that does) before they create a widget; the application lives until exit.
#pragma once

class QApplication;

namespace apptest {

QApplication& qtTestApplication();

}  // namespace apptest
