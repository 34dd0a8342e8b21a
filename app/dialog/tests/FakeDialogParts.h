// Fakes for the main dialog's tests: library tables whose functions log their calls (one log
// shared with the view and the settings store, so orders across them show), a view that keeps
// what it was asked to show, and a settings store.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DialogView.h"
#include "LibrarySet.h"
#include "SettingsStore.h"

namespace app::test {

struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
    // The calls whose name starts with prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const;
    void clear() { calls.clear(); }
};

// The libraries as the dialog sees them. One instance at a time (its functions are plain C
// function pointers and find it through a static pointer).
class FakeLibraries : public LibrarySet {
public:
    explicit FakeLibraries(CallLog& log);
    ~FakeLibraries() override;

    void load() override;
    void unload() override;
    const CaptureFunctions& capture() const override { return m_Capture; }
    const DecoderFunctions& decoder() const override { return m_Decoder; }
    // Leaves both tables empty after load(), as a library that could not be loaded would.
    void bindNothing() { m_BindNothing = true; }

    CallLog& log;
    // What the fake devices answer.
    std::vector<DeviceRecord> devices;      // the list CaptureGetDeviceFilterList returns
    std::vector<DeviceRecord> afterChange;  // the list from the next successful change on, when set
    int changeDeviceResult = 1;
    int setStreamResult = 1;
    int playStreamResult = 1;
    int screenShotResult = 1;
    int saveEndResult = 1;
    int decoderCreated = 1;
    int decoderPlaying = 0;
    int saveStartResult = 1;
    // Arguments seen.
    WindowHandle createWindow = nullptr;
    WindowHandle startWindow = nullptr;
    PreviewCallBackFunc startCallback = nullptr;
    WindowHandle decoderNotify = nullptr;
    WindowHandle decoderPreview = nullptr;

    static FakeLibraries* current;
    // CaptureCreate opens the record's device, or the first listed one when its path is empty.
    bool open(DeviceRecord* record);
    bool opened = false;

private:
    CaptureFunctions m_Capture;
    DecoderFunctions m_Decoder;
    bool m_BindNothing = false;
};

DeviceRecord makeDevice(const std::u16string& name, const std::u16string& path, int bus);

class FakeView : public DialogView {
public:
    explicit FakeView(CallLog& log) : m_Log(log) {}

    void clearDevices() override;
    void addDevice(const std::u16string& text) override { devices.push_back(text); }
    void selectDevice(int index) override { selected = index; }
    int selectedDevice() const override { return selected; }
    void setFieldText(Field field, const std::u16string& text) override { fields[field] = text; }
    void setEnabled(Control control, bool on) override { enabled[control] = on; }
    bool isLatched(LatchButton button) const override;
    void setLatched(LatchButton button, bool on) override { latched[button] = on; }
    BoxAnswer messageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                         BoxButtons buttons) override;
    std::optional<std::u16string> chooseSaveFile(const std::u16string& filter,
                                                 const std::u16string& defaultExtension,
                                                 const std::u16string& initialPath) override;
    bool openFolder(const std::u16string& folder) override {
        openedFolders.push_back(folder);
        return folderOpens;
    }
    void closeWindow() override { m_Log.add("closeWindow"); }
    ClientRect previewArea() const override { return area; }
    void placePreview(const ClientRect& rect) override { preview = rect; }
    void showRecordingIndicator(bool on) override { recordingIndicator = on; }
    void clearLevelMeter() override { ++levelMeterClears; }

    struct Box {
        std::u16string text;
        std::u16string caption;
        BoxIcon icon;
        BoxButtons buttons;
    };
    std::vector<std::u16string> devices;
    int selected = -1;
    std::map<Field, std::u16string> fields;
    std::map<Control, bool> enabled;
    std::map<LatchButton, bool> latched;
    std::vector<Box> boxes;
    int levelMeterClears = 0;
    BoxAnswer answer = BoxAnswer::Yes;
    ClientRect area{20, 59, 431, 351};
    ClientRect preview;
    bool recordingIndicator = true;
    // Runs inside each message box, as the box's modal loop dispatches posted messages.
    std::function<void()> whileBoxOpen;
    struct FileDialog {
        std::u16string filter;
        std::u16string defaultExtension;
        std::u16string initialPath;
    };
    std::vector<FileDialog> fileDialogs;
    std::optional<std::u16string> chosenFile;  // what the save-file dialog answers; nothing: cancel
    std::vector<std::u16string> openedFolders;
    bool folderOpens = true;  // what openFolder answers: false when no program could show it
    bool recordButtonsEnabled() const;

private:
    CallLog& m_Log;
};

class FakeSettings : public SettingsStore {
public:
    explicit FakeSettings(CallLog& log) : m_Log(log) {}
    void load(AppSettings& s) override {
        if (stored) s = *stored;
        m_Log.add("LoadSettings");
    }
    bool save(const AppSettings& s) override {
        saved = s;
        m_Log.add("SaveSettings");
        return writable;
    }
    bool writeSaveDir(const std::string& dir) override {
        m_Log.add("WriteSaveDir " + dir);
        return writable;
    }
    AppSettings saved;                  // what the last save wrote
    std::optional<AppSettings> stored;  // what load finds, when set
    bool writable = true;               // false: every write fails

private:
    CallLog& m_Log;
};

}  // namespace app::test
