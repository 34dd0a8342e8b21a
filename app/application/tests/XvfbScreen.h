// A virtual X screen for a test that drives a real program as a person would: Xvfb on a free
// display, mouse clicks and keys through xdotool, pictures of a window through xwd, and the close
// request a window manager sends when the user closes a window.
#pragma once

#include <QImage>
#include <QPoint>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EnvScope.h"

namespace apptest {

class XvfbScreen {
public:
    // The tools it needs; empty when one is missing.
    static std::string missingTool();

    // Starts Xvfb; display() is empty when it did not come up (its output is in logPath). While
    // the screen exists, DISPLAY names it (for the tools).
    explicit XvfbScreen(const std::string& logPath);
    ~XvfbScreen();

    const std::string& display() const { return m_Display; }  // ":N"

    // The first visible window of that exact title, within the bound; 0 when none appeared.
    unsigned long waitForWindow(const std::string& title, std::chrono::milliseconds bound) const;
    // The visible windows of a program, by the class name it gives them (a tooltip is one).
    std::vector<unsigned long> visibleWindows(const std::string& className) const;
    // Gives the window the keyboard focus, which makes it the active window (there is no window
    // manager to do it).
    bool focus(unsigned long window) const;
    // The top left corner of the window's client area on the screen.
    std::optional<QPoint> clientOrigin(unsigned long window) const;
    bool moveTo(QPoint onScreen) const;
    bool click(QPoint onScreen) const;
    // Key names as xdotool takes them ("Down", "Return").
    bool keys(const std::vector<std::string>& names) const;
    // The window's client area as it is drawn now (null when it cannot be read).
    QImage picture(unsigned long window) const;
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
    bool requestClose(unsigned long window) const;

private:
    std::string run(const std::vector<std::string>& argv) const;

    std::unique_ptr<ChildProcess> m_Server;
    std::string m_Display;
    std::unique_ptr<testsupport::EnvScope> m_DisplayVariable;
    std::string m_PictureFile;
};

// An XWD file of a 24- or 32-bit true-colour picture (what xwd writes on Xvfb) as an image; null
// for anything else.
QImage readXwd(const std::string& path);

}  // namespace apptest
