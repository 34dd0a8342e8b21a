// The main dialog on fake libraries, a fake view and a fake settings store, with its own queued
// message port as the dialog's window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FakeDialogParts.h"
#include "TavrinCaptureDlg.h"
#include "Utf16.h"

namespace app::test {

using Calls = std::vector<std::string>;

// The deck's path, used by tests that open the deck or send its arrival or removal.
const std::u16string kDeckPath = u"\\\\?\\avc#deck#1";
const std::u16string kUsbPath = u"\\\\?\\usb#vid_1234#2";

class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        // Posted messages wait in this port until dispatch() runs, and each one then goes to
        // dlg->HandleMessage, so dlg must exist whenever dispatch() is called.
        m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                           [this](const plat::Message& m) { return dlg->HandleMessage(m); });
        // A direct port that answers 0 to everything; only its handle is used, as the preview
        // window.
        m_Preview = plat::MessagePort::create(plat::MessagePort::Kind::Direct,
                                              [](const plat::Message&) { return 0; });
        folders.moduleDir = "/nowhere/";
        // Kept under the test temp directory; the first start test expects this folder to exist
        // after start().
        folders.settingsDir =
            (std::filesystem::path(::testing::TempDir()) / "dialog-settings" / "Velmora").string();
        // Made by OnCreate when missing.
        folders.saveDir = (std::filesystem::path(::testing::TempDir()) / "dialog-home" / "Videos").string();
    }
    ~DialogTest() override {
        // The dialog is destroyed before the port that served as its window is closed.
        dlg.reset();
        m_Port->close();
    }

    // Each call builds a new dialog in place of any earlier one, so looping tests can restart with
    // changed settings or language.
    void start() {
        dlg = std::make_unique<TavrinCaptureDlg>(libraries, view, settings, folders, languageOffset);
        dlg->setWindows(m_Port->handle(), m_Preview->handle());
        dlg->setLevelMeterCallback([](uint16_t*, uint16_t*, uint8_t*) {});
        dlg->OnCreate();
        dlg->OnInitDialog();
        // Handles whatever OnCreate and OnInitDialog posted before the test checks the log.
        m_Port->dispatch();
    }

    // A posted device change as the devices layer delivers it.
    void deviceChange(uint32_t event, const std::u16string& path) {
        auto record = std::make_shared<DeviceChangeRecord>();
        record->Size = sizeof(DeviceChangeRecord);
        record->DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
        plat::copyBounded(record->Name, DEVICE_NAME_CHARS, path);
        // The record's address travels as the message value, and the message is dispatched before
        // record goes out of scope.
        plat::postMessage(m_Port->handle(), WM_DEVICECHANGE, event, reinterpret_cast<int64_t>(record.get()),
                          record);
        m_Port->dispatch();
    }

    // The code goes as the first parameter and the value as the second, as the dialog reads a
    // capture status.
    void status(int32_t code, int64_t value) {
        plat::postMessage(m_Port->handle(), WM_CAPTURE_STATUS, static_cast<uint64_t>(code), value);
        m_Port->dispatch();
    }

    // Declared before the fakes, because each fake holds a reference to it and members are built
    // in declaration order.
    CallLog log;
    FakeLibraries libraries{log};
    FakeView view{log};
    FakeSettings settings{log};
    DialogFolders folders;
    // Read only by the constructor in start(), so tests set it before calling start(); 1 selects
    // the Japanese texts.
    int languageOffset = 0;
    std::unique_ptr<TavrinCaptureDlg> dlg;
    std::shared_ptr<plat::MessagePort> m_Port;
    std::shared_ptr<plat::MessagePort> m_Preview;
};

}  // namespace app::test
