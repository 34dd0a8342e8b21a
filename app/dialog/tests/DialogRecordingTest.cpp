/*
 * Tests how TavrinCaptureDlg records, names files, takes screenshots and opens folders. It runs
 * against fake libraries, a fake view, fake settings, a fixed clock and a queued message port, and
 * it saves into a real temporary folder for each test. Each test builds the fixture and calls
 * start(), then drives a handler such as OnRecord, OnStop, OnChangeFileName, OnScreenShot or
 * OnOpenFolder. It then checks the library calls recorded in log and the fake view's fields,
 * enabled or latched controls and message boxes. Which name or refusal the dialog picks depends on
 * the files, removed folders and read-only folders each test sets up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FakeClock.h"
#include "FakeDialogParts.h"
#include "ReadOnlyFolder.h"
#include "TavrinCaptureDlg.h"
#include "Utf16.h"

namespace app::test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// 2013-03-14 00:51:26 UTC (the tests run with TZ=UTC).
constexpr int64_t kNow = 1363222286;

// Writes one byte, so the file exists and has a non-zero size, which later checks can tell from a
// truncated file.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// The dialog after start-up with a stream of the given kind detected, saving into a real folder.
class RecordingTest : public ::testing::Test {
protected:
    // Each test gets its own folder, named after the test, under the gtest temporary directory.
    // The read-only subfolder is released before remove_all so that leftovers from an earlier run
    // can be deleted.
    RecordingTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::path(::testing::TempDir()) / "dialog-recording" / info->name();
        testsupport::ReadOnlyFolder::release(m_Dir / "readonly");
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir / "Videos");
        // The handler reads dlg only when a message is dispatched, so no message may be dispatched
        // before start() has created the dialog.
        m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                           [this](const plat::Message& m) { return dlg->HandleMessage(m); });
        folders.moduleDir = "/nowhere/";
        folders.settingsDir = (m_Dir / "settings").string();
        // The default save folder is the real Videos folder, so the existence checks the dialog
        // makes see the files the tests touch.
        folders.saveDir = videos();
    }
    // The dialog is destroyed while its port is still open; only after that is the port closed and
    // the folder removed.
    ~RecordingTest() override {
        dlg.reset();
        m_Port->close();
        fs::remove_all(m_Dir);
    }

    // Can be called again within a test, and then it replaces the dialog. The dispatch delivers
    // the messages posted during OnInitDialog. The detected stream then sets the extension and the
    // record buttons, and clearing log leaves only the calls made by the test itself.
    void start(int32_t streamType = STREAM_DV) {
        dlg = std::make_unique<TavrinCaptureDlg>(libraries, view, settings, folders, languageOffset);
        dlg->setClock(clock);
        dlg->setWindows(m_Port->handle(), nullptr);
        dlg->OnCreate();
        dlg->OnInitDialog();
        m_Port->dispatch();
        dlg->OnCaptureStatus(CAPN_STREAM_DETECTED, streamType);
        log.clear();
    }
    // The Record button latches itself before its click arrives.
    void clickRecord() {
        view.setLatched(LatchButton::Record, true);
        dlg->OnRecord();
    }

    std::string videos() const { return (m_Dir / "Videos").string(); }
    std::string inVideos(const std::string& name) const { return videos() + "/" + name; }

    CallLog log;
    FakeLibraries libraries{log};
    FakeView view{log};
    FakeSettings settings{log};
    plat::FakeClock clock{0, kNow};
    DialogFolders folders;
    int languageOffset = 0;
    std::unique_ptr<TavrinCaptureDlg> dlg;
    fs::path m_Dir;
    std::shared_ptr<plat::MessagePort> m_Port;
};

// A DV stream gives the default name Material.dv. Record passes that path and 0 to the library,
// then saves the settings once.
TEST_F(RecordingTest, RecordStartsOnTheShownPathAndLocksTheFileControls) {
    start();
    const std::string path = inVideos("Material.dv");
    EXPECT_EQ(view.fields[Field::FileName], plat::fromUtf8(path));

    clickRecord();
    EXPECT_EQ(log.calls, (Calls{"CaptureSaveStart " + path + " 0", "SaveSettings"}));
    EXPECT_EQ(settings.saved.savedFileFullPath, path);
    EXPECT_TRUE(dlg->recording());
    for (Control control :
         {Control::Record, Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
        EXPECT_FALSE(view.enabled[control]) << static_cast<int>(control);
    EXPECT_TRUE(view.enabled[Control::Stop]);
    EXPECT_TRUE(view.enabled[Control::Screenshot]);
    EXPECT_FALSE(view.isLatched(LatchButton::Stop));
    EXPECT_TRUE(view.boxes.empty());
}

// Material.dv already exists, so the name gets the clock value kNow formatted as fourteen digits.
// Only the library and the settings get that name; the field does not.
TEST_F(RecordingTest, AnExistingFileIsNeverReusedEvenWithinOneSecond) {
    start();
    touch(inVideos("Material.dv"));
    clickRecord();
    const std::string stamped = inVideos("Material20130314005126.dv");
    EXPECT_EQ(log.only("CaptureSaveStart"), Calls{"CaptureSaveStart " + stamped + " 0"});
    EXPECT_EQ(dlg->settings().savedFileFullPath, stamped);
    // The field keeps the plain name.
    EXPECT_EQ(view.fields[Field::FileName], plat::fromUtf8(inVideos("Material.dv")));

    // A second recording in the same second (the first one's file now exists) takes a suffix.
    touch(stamped);
    // Both the stamped name and _1 are taken, so the counter moves on to _2.
    touch(inVideos("Material20130314005126_1.dv"));
    log.clear();
    dlg->OnStop();
    clickRecord();
    EXPECT_EQ(log.only("CaptureSaveStart"),
              Calls{"CaptureSaveStart " + inVideos("Material20130314005126_2.dv") + " 0"});
    // The touched stamped file still holds its byte, so the dialog did not reuse or truncate it.
    EXPECT_TRUE(fs::file_size(stamped) > 0);
}

// The chosen folder /data/clips does not exist, so the start fails before the library is called.
// The Change dialog that follows opens in the Videos folder with the chosen name take1.m2t.
// Because chosenFile is reset, that dialog returns as cancelled.
TEST_F(RecordingTest, RefusedStartWarnsReleasesRecordAndOffersTheVideosFolder) {
    start(STREAM_MPEG2TS);
    view.chosenFile = u"/data/clips/take1.m2t";
    // Move the folder elsewhere first, so the fall-back to the Videos folder shows.
    dlg->OnChangeFileName();
    view.fileDialogs.clear();
    view.chosenFile.reset();
    log.clear();

    // A folder that is not there: the library is not asked.
    clickRecord();
    EXPECT_EQ(log.calls,
              (Calls{"messageBox Folder does not Exist.", "chooseSaveFile " + inVideos("take1.m2t")}));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, u"Error");
    EXPECT_EQ(view.boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(view.isLatched(LatchButton::Record));
    EXPECT_FALSE(dlg->recording());
    EXPECT_EQ(dlg->settings().saveDir, videos());
    // Cancelled: the field shows the folder the settings keep, and no recording was started.
    EXPECT_EQ(view.fields[Field::FileName], plat::fromUtf8(inVideos("take1.m2t")));
    EXPECT_EQ(dlg->settings().savedFileFullPath, "");
}

// Each refusal says its own reason, in the user's language; the default folder that went is
// made again for the Change dialog that follows.
TEST_F(RecordingTest, RefusedStartSaysWhy) {
    struct Case {
        const char* name;
        const char16_t* english;
        const char16_t* japanese;
        bool folderNamed;  // the folder follows the text
    };
    const Case cases[] = {
        {"missing", u"Folder does not Exist.", u"フォルダが存在しません。", false},
        {"readonly", u"The folder cannot be written to.", u"フォルダに書き込めません。", true},
        {"toolong", u"The file name is too long.", u"ファイル名が長すぎます。", false},
        {"refused", u"The file could not be created.", u"ファイルを作成できませんでした。", false},
    };
    // Every refusal case runs in both languages: offset 0 gives English and offset 1 gives
    // Japanese.
    for (int offset : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(offset));
            languageOffset = offset;
            const std::string name = c.name;
            std::string folder = m_Dir / name;
            std::string saveName = "take";
            if (name != "missing") fs::create_directories(folder);
            std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
            if (name == "readonly") {
                readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folder);
                // Where the folder could not be made read-only, the case is skipped instead of
                // failing.
                if (!readOnly->made()) continue;
            }
            // The field's path fits; the time-stamped name taken for an existing file does not.
            if (name == "toolong") {
                // The field path comes to the folder size plus 1 + (250 − folder size) + 3, which
                // is 254 characters. The touched file forces a fourteen-digit time stamp, which
                // brings the name to 268 characters.
                saveName = std::string(250 - folder.size(), 'n');
                touch(folder + "/" + saveName + ".dv");
            }
            // Only the "refused" case gets as far as CaptureSaveStart, and there the fake returns
            // 0. Every other case is refused by the dialog's own checks first.
            libraries.saveStartResult = name == "refused" ? 0 : 1;
            start();
            view.chosenFile = plat::fromUtf8(folder + "/" + saveName + ".dv");
            dlg->OnChangeFileName();
            view.chosenFile.reset();
            view.boxes.clear();
            // Removing Videos shows that the dialog makes the default folder again after a
            // refusal.
            fs::remove_all(videos());
            log.clear();

            clickRecord();
            EXPECT_EQ(log.only("CaptureSaveStart").size(), name == "refused" ? 1u : 0u);
            ASSERT_EQ(view.boxes.size(), 1u);
            std::u16string text = offset ? c.japanese : c.english;
            if (c.folderNamed) text += u"\n" + plat::fromUtf8(folder);
            EXPECT_EQ(view.boxes[0].text, text);
            EXPECT_EQ(view.boxes[0].caption, offset ? u"エラー" : u"Error");
            EXPECT_FALSE(dlg->recording());
            EXPECT_TRUE(fs::is_directory(videos()));
            // After the refusal the field points at the recreated Videos folder but keeps the
            // chosen file name.
            EXPECT_EQ(view.fields[Field::FileName], plat::fromUtf8(inVideos(saveName + ".dv")));
        }
    }
}

TEST_F(RecordingTest, DetectedStreamKindSetsTheExtension) {
    struct Case {
        int32_t kind;
        int result;
        const char* ext;
    };
    // Each detection follows one of MPEG-2 TS, so a kept extension shows as m2t.
    const Case cases[] = {{STREAM_DV, 1, "dv"},
                          {STREAM_MPEG2TS, 1, "m2t"},
                          {STREAM_YUV422, 0, "m2t"},
                          {STREAM_MJPEG, 0, "m2t"},
                          {STREAM_NONE, 0, "m2t"}};
    // Before each case an MPEG-2 TS detection is posted. A kind without an extension of its own
    // therefore keeps m2t, and UpdateFileExtension returns 0 for it.
    start(STREAM_MPEG2TS);
    for (const Case& c : cases) {
        dlg->OnCaptureStatus(CAPN_STREAM_DETECTED, STREAM_MPEG2TS);
        dlg->OnCaptureStatus(CAPN_STREAM_DETECTED, c.kind);
        EXPECT_EQ(dlg->UpdateFileExtension(), c.result) << c.kind;
        EXPECT_EQ(dlg->saveExtension(), c.ext) << c.kind;
        EXPECT_EQ(view.fields[Field::FileName], plat::fromUtf8(inVideos(std::string("Material.") + c.ext)));
    }
}

// The path is split at its last slash and at the last dot after that slash. A dot inside a folder
// name, as in a.b, does not start the extension.
TEST_F(RecordingTest, ChangeDialogSplitsTheChosenPath) {
    struct Case {
        const char16_t* chosen;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {u"/data/clips/take1.m2t", "/data/clips", "take1", "m2t"},
        {u"/data/a.b/take.2.dv", "/data/a.b", "take.2", "dv"},
        // No dot without an extension: the library gives the name the extension of what it records.
        {u"/data/noext", "/data", "noext", ""},
    };
    for (const Case& c : cases) {
        start();
        view.chosenFile = c.chosen;
        dlg->OnChangeFileName();
        EXPECT_EQ(dlg->settings().saveDir, c.dir);
        EXPECT_EQ(dlg->settings().saveName, c.name);
        EXPECT_EQ(dlg->saveExtension(), c.ext);
        EXPECT_EQ(dlg->fileNameText(),
                  plat::fromUtf8(std::string(c.dir) + "/" + c.name + (*c.ext ? "." : "") + c.ext));
        EXPECT_EQ(view.fields[Field::FileName], dlg->fileNameText());
    }

    // Cancel changes nothing; nor does a name over the path limit, which is said.
    start();
    view.chosenFile.reset();
    dlg->OnChangeFileName();
    // The path is the Videos folder plus 260 characters plus .dv, which is refused with a box. The
    // fields and settings keep what they held before.
    view.chosenFile = plat::fromUtf8(inVideos(std::string(260, 'n') + ".dv"));
    dlg->OnChangeFileName();
    EXPECT_EQ(dlg->fileNameText(), plat::fromUtf8(inVideos("Material.dv")));
    EXPECT_EQ(dlg->settings().saveDir, videos());
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"The file name is too long.");
}

TEST_F(RecordingTest, ChangeDialogFilterFollowsTheStreamKind) {
    // Each filter uses '|' separators and ends in a double bar, with an entry only for kinds that
    // have their own extension.
    const std::pair<int32_t, std::u16string> cases[] = {
        {STREAM_DV, u"DV(*.dv)|*.dv|All Files(*.*)|*.*||"},
        {STREAM_MPEG2TS, u"MPEG-2TS(*.m2t)|*.m2t|All Files(*.*)|*.*||"},
        {STREAM_MJPEG, u"MotionJPEG MOV(*.mov)|*.mov|All Files(*.*)|*.*||"},
        {STREAM_YUV422, u"All Files(*.*)|*.*||"},
        {STREAM_NONE, u"All Files(*.*)|*.*||"},
    };
    start(STREAM_DV);
    for (const auto& [kind, filter] : cases) {
        dlg->OnCaptureStatus(CAPN_STREAM_DETECTED, kind);
        view.fileDialogs.clear();
        dlg->OnChangeFileName();
        ASSERT_EQ(view.fileDialogs.size(), 1u);
        EXPECT_EQ(view.fileDialogs[0].filter, filter) << kind;
        EXPECT_EQ(view.fileDialogs[0].initialPath, dlg->fileNameText());
        EXPECT_EQ(view.fileDialogs[0].defaultExtension, plat::fromUtf8(dlg->saveExtension()));
    }
}

// Screenshot names append _0000, _0001 and so on to the full save path, extension included. A name
// handed to the decoder counts as taken even before its file exists. The touched _0002 is skipped,
// so the third click gets _0003.
TEST_F(RecordingTest, ScreenshotNamesSkipExistingFilesAndPendingRequests) {
    start(STREAM_MPEG2TS);
    const std::string base = inVideos("Material.m2t");
    dlg->OnScreenShot();
    // Clicked again before the decoder rendered a frame: the first name has no file yet.
    dlg->OnScreenShot();
    touch(base + "_0002.bmp");
    dlg->OnScreenShot();
    EXPECT_EQ(log.only("DecoderScreenShot"),
              (Calls{"DecoderScreenShot " + base + "_0000.bmp", "DecoderScreenShot " + base + "_0001.bmp",
                     "DecoderScreenShot " + base + "_0003.bmp"}));
}

// If the decoder refuses the shot, its number is not kept, so the next click asks for _0000 again.
TEST_F(RecordingTest, RefusedScreenshotSaysSoAndLeavesItsNameFree) {
    languageOffset = 1;
    start(STREAM_MPEG2TS);
    const std::string base = inVideos("Material.m2t");
    libraries.screenShotResult = 0;  // no picture rendered yet
    dlg->OnScreenShot();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"撮影できる映像がまだありません。");
    libraries.screenShotResult = 1;
    dlg->OnScreenShot();
    EXPECT_EQ(log.only("DecoderScreenShot"),
              (Calls{"DecoderScreenShot " + base + "_0000.bmp", "DecoderScreenShot " + base + "_0000.bmp"}));
}

// The decoder would write the picture at its next frame and fail unseen: what keeps it from being
// written is said at the click.
TEST_F(RecordingTest, ScreenshotThatCannotBeWrittenSaysWhy) {
    struct Case {
        const char* name;
        const char16_t* text;
    };
    const Case cases[] = {
        {"toolong", u"The file name is too long."},
        {"gone", u"Folder does not Exist."},
        {"readonly", u"The folder cannot be written to."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // The folder path is the Videos folder plus 1 + (245 − Videos length) characters, which is
        // 246. Material.dv in that folder comes to 258 characters, and the screenshot name adds 9
        // more, for 267.
        folders.saveDir = name == "toolong"
                              ? inVideos(std::string(std::max<size_t>(1, 245 - videos().size()), 'v'))
                              : inVideos(name);
        start();
        view.boxes.clear();
        if (name == "gone") fs::remove_all(folders.saveDir);
        std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
        if (name == "readonly") {
            readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folders.saveDir);
            if (!readOnly->made()) continue;
        }
        dlg->OnScreenShot();
        EXPECT_TRUE(log.only("DecoderScreenShot").empty());
        ASSERT_EQ(view.boxes.size(), 1u);
        // Only the start of the text is compared, because some refusals add the folder on a second
        // line.
        EXPECT_EQ(view.boxes[0].text.substr(0, std::u16string(c.text).size()), c.text);
        EXPECT_EQ(view.boxes[0].caption, u"Error");
        EXPECT_EQ(view.boxes[0].icon, BoxIcon::Error);
    }
}

// Stop while idle still calls CaptureSaveEnd, even though the library returns 0 here. Clearing
// enabled shows that the Record button is never touched, while the four file controls are enabled.
TEST_F(RecordingTest, StopWhenIdleOnlyEnablesTheFileControls) {
    start();
    libraries.saveEndResult = 0;
    view.setLatched(LatchButton::Stop, true);
    view.enabled.clear();
    dlg->OnStop();
    EXPECT_EQ(log.calls, Calls{"CaptureSaveEnd"});
    EXPECT_TRUE(view.isLatched(LatchButton::Stop));
    EXPECT_FALSE(view.isLatched(LatchButton::Record));
    EXPECT_EQ(view.enabled.count(Control::Record), 0u);
    for (Control control : {Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
        EXPECT_TRUE(view.enabled[control]);
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(RecordingTest, StopAfterRecordReleasesAndEnablesRecord) {
    start();
    clickRecord();
    view.setLatched(LatchButton::Stop, true);
    dlg->OnStop();
    EXPECT_FALSE(view.isLatched(LatchButton::Record));
    EXPECT_TRUE(view.enabled[Control::Record]);
    EXPECT_TRUE(view.enabled[Control::Change]);
}

// Once the folder is removed, the dialog warns that it is missing and does not try to open it, so
// openedFolders stays at 2.
TEST_F(RecordingTest, OpenFolderOnlyForAnExistingFolderAndSaysWhatFailed) {
    start();
    dlg->OnOpenFolder();
    EXPECT_EQ(view.openedFolders, std::vector<std::u16string>{plat::fromUtf8(videos())});
    EXPECT_TRUE(view.boxes.empty());

    // Nothing on the desktop could show it (no xdg-open).
    view.folderOpens = false;
    dlg->OnOpenFolder();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"The folder could not be opened.\n" + plat::fromUtf8(videos()));

    fs::remove_all(videos());
    dlg->OnOpenFolder();
    EXPECT_EQ(view.openedFolders.size(), 2u);
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].text, u"Folder does not Exist.");
}

}  // namespace
}  // namespace app::test
