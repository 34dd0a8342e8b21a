/*
 * Drives a private Xvfb server for GUI tests. The constructor starts Xvfb, reads the display
 * number it reports through a pipe, and sets DISPLAY through an EnvScope held as a member. The
 * other methods run xdotool and xwd as bounded subprocesses to find, focus, point at, click, type
 * into and photograph windows. Closing goes through Xlib directly. Pictures pass through one file
 * named after the log path, which readXwd decodes into an RGB32 QImage. Each method looks its tool
 * up on PATH when called, and missingTool lets a test check for all three first.
 */
#include "XvfbScreen.h"

#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <sstream>
#include <thread>

#include "Subprocess.h"

// Last: Xlib's macros (Bool, Status, None) break Qt headers included after it.
#include <X11/Xlib.h>

namespace apptest {

namespace {

// Each tool call gets ten seconds. Starting the server has its own twenty-second deadline.
constexpr auto kToolBound = std::chrono::seconds(10);

// XWD file header fields (32-bit big-endian words) this reader needs.
enum XwdField {
    // Values are word indices, so a field's byte offset is its index times four. readXwd refuses
    // files shorter than FieldCount words.
    HeaderSize = 0,
    Version = 1,
    Format = 2,
    Width = 4,
    Height = 5,
    ByteOrder = 7,
    BitsPerPixel = 11,
    BytesPerLine = 12,
    RedMask = 14,
    GreenMask = 15,
    BlueMask = 16,
    ColourCount = 19,
    FieldCount = 25,
};
constexpr uint32_t kXwdVersion = 7;
constexpr uint32_t kZPixmap = 2;
// Each colour table entry is this many bytes, and readXwd skips them between the header and the
// pixels.
constexpr int kXwdColourBytes = 12;

// Returns the shift that brings a mask's lowest set bit down to bit zero; for example, 0x00ff0000
// gives 16.
int lowestBit(uint32_t mask) {
    int shift = 0;
    while (shift < 32 && !(mask >> shift & 1)) ++shift;
    return shift;
}

}  // namespace

// Returns the first of the three tools not found on PATH, or an empty string when all are present.
std::string XvfbScreen::missingTool() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (findOnPath(tool).empty()) return tool;
    return {};
}

XvfbScreen::XvfbScreen(const std::string& logPath) : m_PictureFile(logPath + ".xwd") {
    int report[2];
    // If the pipe fails, no server is started and m_Display stays empty.
    if (pipe(report) != 0) return;
    // -displayfd: the server takes a free display number and writes it to the descriptor once it
    // accepts clients.
    m_Server = std::make_unique<ChildProcess>(
        std::vector<std::string>{findOnPath("Xvfb"), "-displayfd", std::to_string(report[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"},
        environmentWith({}), logPath, std::vector<int>{report[1]});
    // Closing the parent's write end means read returns zero once the server exits, so the loop
    // stops early instead of waiting out the deadline.
    close(report[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each pass polls only for the time left before the deadline. A timeout, error or end of file
    // ends the loop, so a partial line never becomes a display. If the server writes "1\n",
    // m_Display becomes ":1".
    while (m_Server->started() && number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{report[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[16];
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(report[0]);
    if (number.find('\n') == std::string::npos) return;
    m_Display = ":" + number.substr(0, number.find('\n'));
    m_DisplayVariable = std::make_unique<testsupport::EnvScope>("DISPLAY", m_Display);
}

XvfbScreen::~XvfbScreen() = default;

std::string XvfbScreen::run(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = argv;
    // A missing tool yields empty output; the exit code of a found tool is ignored and only its
    // output is returned.
    full[0] = findOnPath(argv[0]);
    if (full[0].empty()) return {};
    return testsupport::runProcess(full, kToolBound).output;
}

// The title is anchored as a regex, so it must match the whole name. The search runs at least once
// even with a zero bound, then every 100 ms; it returns 0 when nothing is found in time.
unsigned long XvfbScreen::waitForWindow(const std::string& title, std::chrono::milliseconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
        std::istringstream found(run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
        unsigned long window = 0;
        if (found >> window) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

std::vector<unsigned long> XvfbScreen::visibleWindows(const std::string& className) const {
    std::istringstream found(
        run({"xdotool", "search", "--onlyvisible", "--classname", "^" + className + "$"}));
    std::vector<unsigned long> windows;
    // Collects every id xdotool prints, in its order.
    for (unsigned long window = 0; found >> window;) windows.push_back(window);
    return windows;
}

bool XvfbScreen::focus(unsigned long window) const {
    return testsupport::runProcess({findOnPath("xdotool"), "windowfocus", "--sync", std::to_string(window)},
                                   kToolBound)
               .exitCode == 0;
}

std::optional<QPoint> XvfbScreen::clientOrigin(unsigned long window) const {
    std::istringstream lines(run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}));
    std::optional<int> x, y;
    for (std::string line; std::getline(lines, line);) {
        // Reads the X= and Y= lines of the shell output; if either is absent, the result is
        // nullopt.
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    }
    if (!x || !y) return std::nullopt;
    return QPoint(*x, *y);
}

bool XvfbScreen::moveTo(QPoint onScreen) const {
    return testsupport::runProcess({findOnPath("xdotool"), "mousemove", std::to_string(onScreen.x()),
                                    std::to_string(onScreen.y())},
                                   kToolBound)
               .exitCode == 0;
}

bool XvfbScreen::click(QPoint onScreen) const {
    const std::string xdotool = findOnPath("xdotool");
    // No --sync: it waits for a move, and there is none when the pointer is there already. The
    // server handles the move before the click anyway.
    return testsupport::runProcess({xdotool, "mousemove", std::to_string(onScreen.x()),
                                    std::to_string(onScreen.y()), "click", "1"},
                                   kToolBound)
               .exitCode == 0;
}

bool XvfbScreen::keys(const std::vector<std::string>& names) const {
    // Keys are sent in the given order, 100 ms apart.
    std::vector<std::string> argv = {findOnPath("xdotool"), "key", "--delay", "100"};
    argv.insert(argv.end(), names.begin(), names.end());
    return testsupport::runProcess(argv, kToolBound).exitCode == 0;
}

QImage XvfbScreen::picture(unsigned long window) const {
    const std::string xwd = findOnPath("xwd");
    // Every call overwrites the same file, so the QImage is read back before the next picture.
    if (testsupport::runProcess({xwd, "-silent", "-id", std::to_string(window), "-out", m_PictureFile},
                                kToolBound)
            .exitCode != 0)
        return {};
    return readXwd(m_PictureFile);
}

bool XvfbScreen::requestClose(unsigned long window) const {
    // Opens its own connection and sends WM_DELETE_WINDOW as a window manager would. The result
    // says only that the event was sent, not that the window closed.
    Display* display = XOpenDisplay(m_Display.c_str());
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    // Flushes the request before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

QImage readXwd(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < FieldCount * 4) return {};
    auto field = [&](int index) { return qFromBigEndian<uint32_t>(bytes.constData() + index * 4); };
    const uint32_t bitsPerPixel = field(BitsPerPixel);
    if (field(Version) != kXwdVersion || field(Format) != kZPixmap ||
        (bitsPerPixel != 24 && bitsPerPixel != 32))
        return {};
    const int width = static_cast<int>(field(Width));
    const int height = static_cast<int>(field(Height));
    // Pixels start after the header and the colour table. For example, a 100-byte header with 2
    // colours puts them at byte 124.
    const qint64 pixelsAt = qint64(field(HeaderSize)) + qint64(field(ColourCount)) * kXwdColourBytes;
    const qint64 lineBytes = field(BytesPerLine);
    const int pixelBytes = static_cast<int>(bitsPerPixel / 8);
    // Rejects a line too short for the width, or a file too short for all the lines.
    if (width <= 0 || height <= 0 || lineBytes < qint64(width) * pixelBytes ||
        pixelsAt + lineBytes * height > bytes.size())
        return {};
    const uint32_t masks[3] = {field(RedMask), field(GreenMask), field(BlueMask)};
    // A ByteOrder of 1 means most significant byte first.
    const bool mostSignificantFirst = field(ByteOrder) == 1;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(bytes.constData() + pixelsAt + lineBytes * y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* at = line + x * pixelBytes;
            uint32_t value = 0;
            for (int b = 0; b < pixelBytes; ++b)
                value |= uint32_t(at[b]) << (mostSignificantFirst ? 8 * (pixelBytes - 1 - b) : 8 * b);
            int rgb[3];
            // With a red mask of 0x00ff0000, the value 0x00123456 gives red 0x12, which is 18.
            for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>((value & masks[c]) >> lowestBit(masks[c]));
            image.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
        }
    }
    return image;
}

}  // namespace apptest
