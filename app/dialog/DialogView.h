// What the main dialog's logic asks of its display: the Video Input list, the value fields, the
// buttons, message boxes and the end of the window. The Qt view implements it; tests use a fake
// that records what was asked.
#pragma once

#include <optional>
#include <string>

namespace app {

// Value fields (static controls) of the dialog.
enum class Field { FileName, Format, Width, Height, FrameRate, Length, DiskSpace, TimeCode };

// Controls whose enabled state the dialog changes.
enum class Control { Record, Stop, Screenshot, Change, OpenFolder, VideoInput, FileName };

// The two latching buttons.
enum class LatchButton { Record, Stop };

enum class BoxIcon { Warning, Error, Question, Information };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// A rectangle in the dialog's client coordinates.
struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ClientRect&) const = default;
};

class DialogView {
public:
    virtual ~DialogView() = default;

    // Video Input: entries in the order added; -1 selects nothing (the list shows no text).
    virtual void clearDevices() = 0;
    virtual void addDevice(const std::u16string& text) = 0;
    virtual void selectDevice(int index) = 0;
    virtual int selectedDevice() const = 0;

    virtual void setFieldText(Field field, const std::u16string& text) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual bool isLatched(LatchButton button) const = 0;
    virtual void setLatched(LatchButton button, bool latched) = 0;

    virtual BoxAnswer messageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                                 BoxButtons buttons) = 0;
    // Status display: the preview control's area as laid out, and its place now.
    virtual ClientRect previewArea() const = 0;
    virtual void placePreview(const ClientRect& rect) = 0;
    // The recording indicator: the recording picture, or the idle one.
    virtual void showRecordingIndicator(bool recording) = 0;
    // The level meter without bars or marks, until the decoder measures sound again.
    virtual void clearLevelMeter() = 0;

    // The save-file dialog (no overwrite prompt). filter: "Name(*.x)|*.x|...||" pairs of a name and
    // its pattern. The chosen full path, or nothing when the user cancelled.
    virtual std::optional<std::u16string> chooseSaveFile(const std::u16string& filter,
                                                         const std::u16string& defaultExtension,
                                                         const std::u16string& initialPath) = 0;
    // Shows an existing folder in the desktop's file manager; false when nothing could show it.
    virtual bool openFolder(const std::u16string& folder) = 0;
    // Destroys the window; the view then runs the dialog's onDestroy and leaves its loop.
    virtual void closeWindow() = 0;
};

}  // namespace app
