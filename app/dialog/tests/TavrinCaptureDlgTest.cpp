/*
 * Tests of the capture dialog, run on the fixture's fakes. Each test sets what the fake libraries,
 * view and settings answer, then calls start() or dialog handlers directly or posts device
 * changes, capture statuses and decoder events through the queued port. It then compares the
 * shared call log and the state the view kept. Expected logs are exact sequences, so they fix the
 * order of calls across the capture and decoder libraries, the settings store and the view.
 * kStartSequence is the capture start that every device start shares.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DialogTestFixture.h"
#include "Utf16.h"

namespace app::test {
namespace {

// Each entry is written the way the fake logs it, with the numbers the dialog passed as arguments.
const Calls kStartSequence = {
    "CaptureCreate 3 noaudio 32769",
    "CaptureInitialize",
    "CaptureStart 32770",
    "CaptureSetDiskFreeSpace 0 5",
};

TEST_F(DialogTest, StartWithADeviceRunsTheSequenceInOrderAndCreatesTheDecoder) {
    // The deck is listed first, so it is the device changed to and selected at start.
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC), makeDevice(u"Cam", kUsbPath, BUS_USB)};
    start();

    // Libraries and settings load before any capture call.
    Calls expected = {"load", "LoadSettings"};
    expected.insert(expected.end(), kStartSequence.begin(), kStartSequence.end());
    expected.insert(expected.end(),
                    {"CaptureChangeDevice " + plat::toUtf8(kDeckPath), "CaptureGetDeviceFilterList 0",
                     "DecoderSetBlueBack 0", "CaptureGetConnectType", "DecoderCreate 32771 nosound 0 1",
                     "DecoderSetLevelMeterCallBackFunc"});
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(libraries.createWindow, m_Port->handle());
    EXPECT_EQ(libraries.startWindow, m_Port->handle());
    // The preview callback is the static StreamCallback, which later tests call directly.
    EXPECT_EQ(libraries.startCallback, &TavrinCaptureDlg::StreamCallback);
    EXPECT_EQ(libraries.decoderNotify, m_Port->handle());
    EXPECT_EQ(libraries.decoderPreview, m_Preview->handle());

    // Each entry is the friendly name followed by a bus tag: BUS_AVC gives "[iLink]" and BUS_USB
    // gives "[USB]".
    EXPECT_EQ(view.devices, (std::vector<std::u16string>{u"DV Deck [iLink]", u"Cam [USB]"}));
    EXPECT_EQ(view.selected, 0);
    EXPECT_FALSE(view.recordButtonsEnabled());
    EXPECT_TRUE(view.isLatched(LatchButton::Stop));
    // Start makes the settings folder.
    EXPECT_TRUE(std::filesystem::is_directory(folders.settingsDir));
    EXPECT_EQ(dlg->settings().saveDir, folders.saveDir);

    // Detection of the stream is what sets the decoder's kind and enables the buttons.
    log.clear();
    status(CAPN_STREAM_DETECTED, STREAM_DV);
    // STREAM_DV sets the decoder's stream kind to 2, and nothing else is called.
    EXPECT_EQ(log.calls, Calls{"DecoderSetStreamType 2"});
    EXPECT_TRUE(view.recordButtonsEnabled());
}

TEST_F(DialogTest, StartWithoutADeviceShowsBlueBackAndTheFirstArrivalStartsCapture) {
    // With no devices, the blue back is shown and no decoder is created.
    start();
    EXPECT_TRUE(view.devices.empty());
    EXPECT_EQ(log.only("DecoderSetBlueBack"), Calls{"DecoderSetBlueBack 1"});
    EXPECT_TRUE(log.only("DecoderCreate").empty());

    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    log.clear();
    deviceChange(DBT_DEVICEARRIVAL, kDeckPath);
    // Unlike start, an arrival goes straight to the capture start, with no CaptureChangeDevice
    // before the list is read.
    Calls expected = kStartSequence;
    expected.insert(expected.end(),
                    {"CaptureGetDeviceFilterList 0", "DecoderSetBlueBack 0", "CaptureGetConnectType",
                     "DecoderCreate 32771 nosound 0 1", "DecoderSetLevelMeterCallBackFunc"});
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(view.selected, 0);
    // Not before the stream is detected: a device without a DV or TS stream must not record.
    EXPECT_FALSE(view.recordButtonsEnabled());
    status(CAPN_STREAM_DETECTED, STREAM_YUV422);
    // A YUV422 stream leaves recording off; an MPEG-2 TS stream turns it on.
    EXPECT_FALSE(view.recordButtonsEnabled());
    status(CAPN_STREAM_DETECTED, STREAM_MPEG2TS);
    EXPECT_TRUE(view.recordButtonsEnabled());

    // A second arrival while a device runs only rebuilds the list.
    log.clear();
    deviceChange(DBT_DEVICEARRIVAL, kUsbPath);
    // Only the list read and the blue back call appear: no capture restart and no new decoder.
    EXPECT_EQ(log.calls, (Calls{"CaptureGetDeviceFilterList 0", "DecoderSetBlueBack 0"}));
}

TEST_F(DialogTest, PreviewCallbackAcceptsOnlyWhatTheDecoderTookAndStarted) {
    start();
    struct Case {
        int setStream;
        int playStream;
        int playing;  // the decoder plays on from an earlier start
        int start;
        int expected;
        Calls calls;
    };
    // Columns: the SetStream result, the PlayStream result, whether the decoder already plays, the
    // callback's start flag, the expected return value, and the expected calls. A refused
    // SetStream returns 0 with no play attempt. Without the start flag, the SetStream result is
    // returned and nothing is played.
    const Case cases[] = {
        {1, 1, 0, 0, 1, {"DecoderSetStream 4"}},
        {1, 1, 0, 1, 1, {"DecoderSetStream 4", "DecoderPlayStream"}},
        {1, 0, 0, 1, 0, {"DecoderSetStream 4", "DecoderPlayStream"}},
        {1, 0, 0, 0, 1, {"DecoderSetStream 4"}},
        {0, 1, 0, 1, 0, {"DecoderSetStream 4"}},
        {0, 1, 0, 0, 0, {"DecoderSetStream 4"}},
        // A deck that paused and plays again sends a new pre-roll while the decoder plays: the
        // pipeline starts afresh from it instead of refusing it (and every pre-roll after it).
        {1, 1, 1, 1, 1, {"DecoderReset 1", "DecoderSetStream 4", "DecoderPlayStream"}},
        {1, 1, 1, 0, 1, {"DecoderSetStream 4"}},
    };
    // Four bytes, hence "DecoderSetStream 4" in every case.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        libraries.setStreamResult = c.setStream;
        libraries.playStreamResult = c.playStream;
        // A playing decoder makes the fake refuse PlayStream, so a start is accepted only because
        // the dialog resets the decoder first.
        libraries.decoderPlaying = c.playing;
        log.clear();
        EXPECT_EQ(TavrinCaptureDlg::StreamCallback(bytes, 4, nullptr, 0, c.start), c.expected)
            << c.setStream << c.playStream << c.playing << c.start;
        EXPECT_EQ(log.calls, c.calls);
    }
}

TEST_F(DialogTest, RefusedSelectionWarnsAndKeepsTheChosenEntryAndTheDecoder) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC), makeDevice(u"Cam", kUsbPath, BUS_USB)};
    start();
    // Set here so the test can see that a refused change clears it.
    view.fields[Field::Format] = u"DV 480/60i";
    libraries.changeDeviceResult = 0;
    log.clear();
    view.selected = 1;
    dlg->OnSelchangeVideoInput();

    // Capture is reset both before and after the refused change, and there is no DecoderDestroy,
    // so the running decoder is kept.
    EXPECT_EQ(log.calls, (Calls{"CaptureEnableDiscardMode 5", "CaptureAllReset 1",
                                "CaptureChangeDevice " + plat::toUtf8(kUsbPath),
                                "messageBox This format is not supported.", "CaptureAllReset 1"}));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, u"Error");
    EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);
    // The selection stays on the refused entry, and the dialog's current device takes the USB
    // path.
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.fields[Field::Format], u"");
    EXPECT_EQ(plat::fixedText(dlg->currentDevice().DevicePath, DEVICE_NAME_CHARS), kUsbPath);
}

TEST_F(DialogTest, AcceptedSelectionRestartsCaptureAndSelectsTheDeviceByPath) {
    const DeviceRecord deck = makeDevice(u"DV Deck", kDeckPath, BUS_AVC);
    const DeviceRecord cam = makeDevice(u"Cam", kUsbPath, BUS_USB);
    libraries.devices = {deck, cam};
    start();
    // The list after the change comes in another order: the chosen device is now first.
    libraries.afterChange = {cam, deck};
    log.clear();
    view.selected = 1;
    dlg->OnSelchangeVideoInput();

    // An accepted change destroys the decoder, runs the capture start again and builds a new
    // decoder before rebuilding the list.
    Calls expected = {"CaptureEnableDiscardMode 5", "CaptureAllReset 1",
                      "CaptureChangeDevice " + plat::toUtf8(kUsbPath), "DecoderDestroy"};
    expected.insert(expected.end(), kStartSequence.begin(), kStartSequence.end());
    expected.insert(expected.end(), {"CaptureGetConnectType", "DecoderCreate 32771 nosound 0 1",
                                     "DecoderSetLevelMeterCallBackFunc", "CaptureGetDeviceFilterList 0",
                                     "DecoderSetBlueBack 0", "CaptureAllReset 1"});
    EXPECT_EQ(log.calls, expected);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.devices, (std::vector<std::u16string>{u"Cam [USB]", u"DV Deck [iLink]"}));
    // The selection follows the chosen device's path to its new index, 0, not the index 1 that was
    // clicked.
    EXPECT_EQ(view.selected, 0);
}

TEST_F(DialogTest, RemovalOfAnotherDeviceOnlyRebuildsTheList) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC), makeDevice(u"Cam", kUsbPath, BUS_USB)};
    start();
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    log.clear();
    // Removing a device other than the current one rebuilds the list without stopping capture.
    deviceChange(DBT_DEVICEREMOVECOMPLETE, kUsbPath);
    EXPECT_EQ(log.calls, (Calls{"CaptureGetDeviceFilterList 0", "DecoderSetBlueBack 0"}));
    EXPECT_EQ(view.devices, std::vector<std::u16string>{u"DV Deck [iLink]"});
    EXPECT_EQ(view.selected, 0);
}

TEST_F(DialogTest, RemovalOfTheCurrentDeviceWhileRecordingStopsFirstThenWarns) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC), makeDevice(u"Cam", kUsbPath, BUS_USB)};
    start();
    status(CAPN_STREAM_DETECTED, STREAM_DV);
    // INIT_DONE tells the dialog that the decoder has started, and setRecording makes the removal
    // end a recording.
    plat::postMessage(m_Port->handle(), WM_DECODER_EVENT, DECN_INIT_DONE, 0);
    m_Port->dispatch();
    view.latched[LatchButton::Record] = true;
    dlg->setRecording(true);

    libraries.devices = {makeDevice(u"Cam", kUsbPath, BUS_USB)};
    log.clear();
    // The notification's path differs from the current one in case only.
    std::u16string upper = kDeckPath;
    // Index 4 is the 'a' of "avc", so only the case of that one letter differs; the log shows the
    // dialog still treats the path as the current device.
    upper[4] = u'A';
    deviceChange(DBT_DEVICEREMOVECOMPLETE, upper);

    // The recording is saved before the warning appears, then capture is reset without notice, the
    // decoder is stopped and destroyed, and the list is rebuilt.
    EXPECT_EQ(log.calls, (Calls{"CaptureSaveEnd", "messageBox Device was disconnected. Stopped recording.",
                                "CaptureEnableDiscardMode 2", "CaptureAllReset 0", "DecoderStop",
                                "DecoderDestroy", "CaptureGetDeviceFilterList 0", "DecoderSetBlueBack 0"}));
    EXPECT_FALSE(view.isLatched(LatchButton::Record));
    EXPECT_FALSE(view.recordButtonsEnabled());
    EXPECT_FALSE(dlg->decoderRunning());
    EXPECT_EQ(view.devices, std::vector<std::u16string>{u"Cam [USB]"});
    // Nothing is selected and the current device record is emptied.
    EXPECT_EQ(view.selected, -1);
    EXPECT_TRUE(plat::fixedText(dlg->currentDevice().DevicePath, DEVICE_NAME_CHARS).empty());
    EXPECT_TRUE(plat::fixedText(dlg->currentDevice().FriendlyName, DEVICE_NAME_CHARS).empty());
}

TEST_F(DialogTest, CloseWhileRecordingAsksAndStaysOpenOnNo) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    start();
    dlg->setRecording(true);
    log.clear();
    view.answer = BoxAnswer::No;
    // On No, OnClose returns false and only the question box is logged.
    EXPECT_FALSE(dlg->OnClose());
    EXPECT_EQ(log.calls, Calls{"messageBox Stop recording. Are you sure?"});
    EXPECT_EQ(view.boxes.back().icon, BoxIcon::Question);
    EXPECT_EQ(view.boxes.back().buttons, BoxButtons::YesNo);
    // A question, not an error.
    EXPECT_EQ(view.boxes.back().caption, u"Confirm");

    log.clear();
    view.answer = BoxAnswer::Yes;
    EXPECT_TRUE(dlg->OnClose());
    // On Yes, the recording is ended before the settings are saved, the audio is muted and the
    // window closes.
    EXPECT_EQ(log.calls, (Calls{"messageBox Stop recording. Are you sure?", "CaptureSaveEnd", "SaveSettings",
                                "DecoderSetAudioMute 1 0", "closeWindow"}));
}

TEST_F(DialogTest, MessagesAreInJapaneseUnderAJapaneseLanguage) {
    // Offset 1 selects the Japanese texts for both the box text and its caption.
    languageOffset = 1;
    start();
    dlg->setRecording(true);
    view.answer = BoxAnswer::No;
    dlg->OnClose();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"録画を中止します。よろしいですか？");
    EXPECT_EQ(view.boxes[0].caption, u"確認");
}

TEST_F(DialogTest, ShutDownEndsCaptureThenTheDecoderThenUnloads) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    start();
    log.clear();
    EXPECT_TRUE(dlg->OnClose());
    dlg->OnDestroy();
    // OnClose saves, mutes and closes. OnDestroy then ends capture before stopping and destroying
    // the decoder, and unloads last.
    EXPECT_EQ(log.calls, (Calls{"SaveSettings", "DecoderSetAudioMute 1 0", "closeWindow", "CaptureEnd",
                                "DecoderStop", "DecoderDestroy", "unload"}));
}

// Each pipeline build tries the sound output again and posts its failure again, about once a
// second: one box says it, the preview goes on with a decoder that plays no sound (it still
// measures the levels), and the output is tried again with the next device's decoder. The failure
// is said again only after a decoder opened the output.
TEST_F(DialogTest, SoundOutputFailureIsSaidOnceAndThePreviewGoesOnSilent) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    start();
    status(CAPN_STREAM_DETECTED, STREAM_DV);
    // Gives the decoder a stream kind and an aspect, which the rebuilt silent decoder must be
    // given again.
    status(CAPN_ASPECT, 2);
    auto soundFailed = [&] {
        plat::postMessage(m_Port->handle(), WM_DECODER_EVENT, DECN_AUDIO_RENDER_FAILED, 1);
        m_Port->dispatch();
    };
    // Failures the old decoder posted before the silent one took its place, handled in the box.
    view.whileBoxOpen = [&] {
        for (int i = 0; i < 3; ++i) soundFailed();
    };
    log.clear();
    soundFailed();
    // The replacement decoder is created with a last argument of 0 instead of 1. Its preview size
    // comes from the view's area {20, 59, 431, 351}, narrowed to 31 to 419 across, and the box is
    // shown only after the rebuild.
    EXPECT_EQ(log.calls,
              (Calls{"DecoderDestroy", "CaptureGetConnectType", "DecoderCreate 32771 nosound 0 0",
                     "DecoderSetLevelMeterCallBackFunc", "DecoderSetStreamType 2",
                     "DecoderSetPreviewSize 31 59 419 351", "DecoderSetBlueBack 0", "CaptureDecoderReset",
                     "messageBox Check the connection of the audio output jack."}));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, u"Error");
    EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);

    // The deck chosen again: its decoder tries the output, which fails again without a word.
    view.selected = 0;
    log.clear();
    dlg->OnSelchangeVideoInput();
    // A newly chosen device's decoder is created with 1 again, so it tries the output.
    EXPECT_EQ(log.only("DecoderCreate"), Calls{"DecoderCreate 32771 nosound 0 1"});
    soundFailed();
    EXPECT_EQ(log.only("DecoderCreate"),
              (Calls{"DecoderCreate 32771 nosound 0 1", "DecoderCreate 32771 nosound 0 0"}));
    // That second failure again builds a silent decoder but shows no second box, since no decoder
    // had played to the output.
    EXPECT_EQ(view.boxes.size(), 1u);

    // Once a decoder played to the output, its failure is a new one.
    dlg->OnSelchangeVideoInput();
    // INIT_DONE marks a decoder that has played, so the next failure is announced again.
    plat::postMessage(m_Port->handle(), WM_DECODER_EVENT, DECN_INIT_DONE, 0);
    m_Port->dispatch();
    view.whileBoxOpen = nullptr;
    soundFailed();
    EXPECT_EQ(view.boxes.size(), 2u);
    // A failure never closes the window.
    EXPECT_EQ(log.only("closeWindow"), Calls{});
}

TEST_F(DialogTest, SoundOutputFailureInJapanese) {
    languageOffset = 1;
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    start();
    // The box appears even when no stream has been detected yet.
    plat::postMessage(m_Port->handle(), WM_DECODER_EVENT, DECN_AUDIO_RENDER_FAILED, 1);
    m_Port->dispatch();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"音声出力ジャックの接続を確認してください。");
    EXPECT_EQ(view.boxes[0].caption, u"エラー");
}

// Empty or unusable values in the settings file would make the path "/.dv": the defaults stand in.
TEST_F(DialogTest, UnusableSavedFolderOrNameFallsBackToTheDefaults) {
    struct Case {
        const char* folder;
        const char* name;
        bool folderKept;
        bool nameKept;
    };
    // A folder must be absolute, and a name must be neither ".." nor contain a slash. For example,
    // {"clips", "take"} keeps the name but takes the default folder, which gives the file name
    // saveDir + "/take.dv".
    const Case cases[] = {
        {"", "", false, false},
        {"clips", "take", false, true},
        {"/data/clips", "a/b", true, false},
        {"/data/clips", "..", true, false},
        {"/data/clips", "take", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "|" + c.name);
        AppSettings stored;
        stored.saveDir = c.folder;
        stored.saveName = c.name;
        settings.stored = stored;
        // Restarting inside the loop gives each case a fresh dialog that reads its own stored
        // settings.
        start();
        EXPECT_EQ(dlg->settings().saveDir, c.folderKept ? std::string(c.folder) : folders.saveDir);
        EXPECT_EQ(dlg->settings().saveName, c.nameKept ? std::string(c.name) : std::string("Material"));
        status(CAPN_STREAM_DETECTED, STREAM_DV);
        // The file name is the folder, a slash, the name and ".dv", shown once a DV stream is
        // detected.
        EXPECT_EQ(plat::toUtf8(dlg->fileNameText()),
                  (c.folderKept ? std::string(c.folder) : folders.saveDir) + "/" +
                      (c.nameKept ? c.name : "Material") + ".dv");
    }
}

// A first run on a fresh account: the videos folder is made, as recordings go there.
TEST_F(DialogTest, MissingVideosFolderIsMadeAtStart) {
    // Removed first so that start() must create it again.
    std::filesystem::remove_all(folders.saveDir);
    start();
    EXPECT_TRUE(std::filesystem::is_directory(folders.saveDir));
}

// The settings folder cannot be written: said once, whatever writes fail after.
TEST_F(DialogTest, SettingsThatCannotBeSavedAreSaidOnce) {
    for (int offset : {0, 1}) {
        languageOffset = offset;
        // Boxes are cleared for each language, so each pass counts its own warning.
        view.boxes.clear();
        start();
        settings.writable = false;
        EXPECT_TRUE(dlg->OnClose());
        // The stop status makes the dialog write again, and that failed write adds no box.
        status(CAPN_RECORDING_STOPPED, STOP_USER);
        ASSERT_EQ(view.boxes.size(), 1u);
        // The warning text ends with the settings folder on a new line.
        EXPECT_EQ(view.boxes[0].text,
                  (offset ? u"設定を保存できませんでした。\n" : u"The settings could not be saved.\n") +
                      plat::fromUtf8(folders.settingsDir));
        EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);
        settings.writable = true;
    }
}

// The time code of a device that is gone or no longer chosen, and words about its tape, go with it.
TEST_F(DialogTest, RemovedOrChangedDevicesTimeCodeAndTapeStateGo) {
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC), makeDevice(u"Cam", kUsbPath, BUS_USB)};
    start();
    status(CAPN_DECK_STATUS, DECK_STOP);
    // A stopped deck status shows as words in the time code field, and they are cleared when
    // another device is chosen.
    EXPECT_EQ(view.fields[Field::TimeCode], u"Tape stopped");
    view.selected = 1;
    dlg->OnSelchangeVideoInput();
    EXPECT_EQ(view.fields[Field::TimeCode], u"");
    plat::postMessage(m_Port->handle(), WM_CAPTURE_TIMECODE, 0, 0x01234520);
    m_Port->dispatch();
    // Each byte of the value shows as two digits: 0x01234520 gives 01:23:45:20.
    EXPECT_EQ(view.fields[Field::TimeCode], u"01:23:45:20");
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    deviceChange(DBT_DEVICEREMOVECOMPLETE, kUsbPath);
    // Removing the current device clears its time code.
    EXPECT_EQ(view.fields[Field::TimeCode], u"");
}

TEST_F(DialogTest, UnboundLibrariesAreNeverCalled) {
    // With both tables empty, the log holds only load, settings, close and unload calls, the
    // callback refuses data with 0, and an arrival lists no devices.
    libraries.bindNothing();
    libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
    start();
    deviceChange(DBT_DEVICEARRIVAL, kDeckPath);
    const uint8_t bytes[1] = {0};
    EXPECT_EQ(TavrinCaptureDlg::StreamCallback(bytes, 1, nullptr, 0, 1), 0);
    EXPECT_TRUE(dlg->OnClose());
    dlg->OnDestroy();
    EXPECT_EQ(log.calls, (Calls{"load", "LoadSettings", "SaveSettings", "closeWindow", "unload"}));
    EXPECT_TRUE(view.devices.empty());
}

}  // namespace
}  // namespace app::test
