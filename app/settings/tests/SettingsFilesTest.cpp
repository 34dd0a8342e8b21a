/*
 * Tests of SettingsFiles and the folder helpers of AppSettings, run against real files in a fresh
 * temporary folder that each test gets and loses again. Environment variables point HOME and
 * XDG_CONFIG_HOME at known values, so the folders they lead to can be compared as plain strings.
 * File contents are read back byte for byte, line ends included. Tests of failures capture stderr
 * to check that the path that could not be written is logged.
 */
#include "SettingsFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "EnvScope.h"

namespace {

namespace fs = std::filesystem;

// Binary mode, so a "\r\n" left in a file shows up in comparisons. A file that is missing reads as
// an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content, and writes "\r\n" exactly as given.
void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsFilesTest : public ::testing::Test {
protected:
    // mkdtemp turns the trailing XXXXXX into a unique name and creates the folder, so parallel
    // runs never share files.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
    }
    // Removes the root and everything a test wrote below it.
    void TearDown() override { fs::remove_all(m_Root); }

    fs::path m_Root;
};

TEST_F(SettingsFilesTest, FoldersFollowTheEnvironment) {
    testsupport::EnvScope home("HOME", "/home/u");
    EXPECT_EQ(app::defaultSettings().saveDir, "/home/u/Videos");
    EXPECT_EQ(app::defaultSettings().saveName, "Material");
    EXPECT_TRUE(app::defaultSettings().savedFileFullPath.empty());

    const struct {
        const char* xdg;  // nullptr: unset
        const char* expected;
    } cases[] = {
        {nullptr, "/home/u/.config/Velmora/TavrinCapture"},
        {"/xdg/conf", "/xdg/conf/Velmora/TavrinCapture"},
        {"relative/conf", "/home/u/.config/Velmora/TavrinCapture"},  // only absolute paths count
        {"", "/home/u/.config/Velmora/TavrinCapture"},
    };
    for (const auto& c : cases) {
        // Built with an empty value, then unset for the null case. The empty case falls back too,
        // since configFolder takes only a value whose first character is '/'.
        testsupport::EnvScope xdg("XDG_CONFIG_HOME", c.xdg ? c.xdg : "");
        if (!c.xdg) unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(app::settingsFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

// Recordings go to the videos folder the desktop names (xdg-user-dirs), else to ~/Videos.
TEST_F(SettingsFilesTest, VideosFolderIsTheOneTheDesktopNames) {
    testsupport::EnvScope home("HOME", "/home/u");
    // The configuration folder is the test's root, so user-dirs.dirs is read from there and not
    // from the real desktop's file.
    testsupport::EnvScope xdg("XDG_CONFIG_HOME", m_Root.c_str());
    const struct {
        const char* lines;  // nullptr: no user-dirs.dirs
        const char* expected;
    } cases[] = {
        {nullptr, "/home/u/Videos"},
        {"# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n",
         "/home/u/Filme"},
        {"XDG_VIDEOS_DIR=\"/srv/clips/\"\n", "/srv/clips"},
        {"XDG_VIDEOS_DIR=\"$HOME/Old\"\nXDG_VIDEOS_DIR=\"$HOME/New\"\n", "/home/u/New"},
        // The folder turned off ($HOME itself), or a value that is no folder.
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "/home/u/Videos"},
        {"XDG_VIDEOS_DIR=\"videos\"\n", "/home/u/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOMEVideos\"\n", "/home/u/Videos"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file. fs::remove on a missing file returns false without
        // throwing. Traces: "$HOME/" leaves the rest "/", which is refused; "$HOMEVideos" leaves
        // "Videos", which does not start with '/'; "/srv/clips/" loses its trailing slash.
        fs::remove(m_Root / "user-dirs.dirs");
        if (c.lines) writeAll(m_Root / "user-dirs.dirs", c.lines);
        EXPECT_EQ(app::videosFolder(), c.expected) << (c.lines ? c.lines : "(no file)");
        EXPECT_EQ(app::defaultSettings().saveDir, c.expected);
    }
}

TEST_F(SettingsFilesTest, LoadKeepsAbsentKeysAndEmptiesEmptyOnes) {
    // An end status of 7 shows load resetting it to 0 even when the file or the key is missing.
    const app::AppSettings before{7, "/old/last.dv", "/home/u/Videos", "Material"};
    const struct {
        const char* name;
        const char* text;  // nullptr: no file
        app::AppSettings expected;
    } cases[] = {
        {"no file", nullptr, {0, "/old/last.dv", "/home/u/Videos", "Material"}},
        {"no sections", "; nothing here\n", {0, "/old/last.dv", "/home/u/Videos", "Material"}},
        {"all keys",
         "[System]\nEndStatus=3\nSavedFileFullPath=/v/Material20130314005126.dv\n"
         "[Initialize]\nSaveFilePath=/v\nSaveFileName=Clip\n",
         {3, "/v/Material20130314005126.dv", "/v", "Clip"}},
        {"empty keys",
         "[System]\nEndStatus=\nSavedFileFullPath=\n[Initialize]\nSaveFilePath=\nSaveFileName=\n",
         {0, "", "", ""}},
        {"one key",
         "[initialize]\r\nsavefilename = Take \r\n",
         {0, "/old/last.dv", "/home/u/Videos", "Take"}},
        {"key in the wrong section",
         "[System]\nSaveFilePath=/elsewhere\n",
         {0, "/old/last.dv", "/home/u/Videos", "Material"}},
        {"end status not a number",
         "[System]\nEndStatus=2x\n",
         {0, "/old/last.dv", "/home/u/Videos", "Material"}},
        {"end status beyond 32 bits",
         "[System]\nEndStatus=4294967296\n",
         {0, "/old/last.dv", "/home/u/Videos", "Material"}},
        {"negative end status",
         "[System]\nEndStatus=-1\n",
         {-1, "/old/last.dv", "/home/u/Videos", "Material"}},
    };
    // The "one key" case expects section and key names to match regardless of case, and the blanks
    // around Take to be dropped. An EndStatus of 4294967296 lies outside int32's range, so
    // parseNumber refuses it and the status stays 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no file from an earlier case is read.
        fs::remove_all(m_Root / "cfg");
        fs::create_directory(m_Root / "cfg");
        app::SettingsFiles files((m_Root / "cfg").string());
        if (c.text) writeAll(files.settingsPath(), c.text);
        app::AppSettings settings = before;
        files.load(settings);
        EXPECT_EQ(settings.endStatus, c.expected.endStatus);
        EXPECT_EQ(settings.savedFileFullPath, c.expected.savedFileFullPath);
        EXPECT_EQ(settings.saveDir, c.expected.saveDir);
        EXPECT_EQ(settings.saveName, c.expected.saveName);
    }
}

TEST_F(SettingsFilesTest, FirstWritesCreateTheFoldersAndExactFiles) {
    const fs::path folder = m_Root / "config" / "Velmora" / "TavrinCapture";
    app::SettingsFiles files(folder.string());
    // The folder lies three levels below the root. ensureFolder creates each missing level from
    // the top down.
    ASSERT_TRUE(files.save({0, "", "/home/u/Videos", "Material"}));
    EXPECT_EQ(readAll(files.settingsPath()),
              "[System]\nEndStatus=0\nSavedFileFullPath=\n"
              "[Initialize]\nSaveFilePath=/home/u/Videos\nSaveFileName=Material\n");

    ASSERT_TRUE(files.writeSaveDir("/home/u/Videos"));
    EXPECT_EQ(
        readAll(files.saveDirPath()),
        "[System]\nApplication=TavrinCapture\nFormatVersion=1.0\n[File]\nSaveFilePath=/home/u/Videos\n");

    // A later write replaces values in place; nothing else moves, and no temporary file stays behind.
    ASSERT_TRUE(files.save({0, "/v/Material20130314005126.dv", "/v", "Material"}));
    EXPECT_EQ(readAll(files.settingsPath()),
              "[System]\nEndStatus=0\nSavedFileFullPath=/v/Material20130314005126.dv\n"
              "[Initialize]\nSaveFilePath=/v\nSaveFileName=Material\n");
    // Exactly the two INI files: every mkstemp temporary was renamed over its target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 2);
}

TEST_F(SettingsFilesTest, HandEditedFilesKeepWhatThePersonWrote) {
    app::SettingsFiles files(m_Root.string());
    writeAll(files.settingsPath(),
             "; my notes\r\n"
             "[initialize]\r\n"
             "SAVEFILENAME=Old\r\n"
             "Extra=kept\r\n"
             "\r\n"
             "[Mine]\r\n"
             "x=1\r\n");
    // The expected text shows the following. The existing key keeps its spelling and gets the new
    // value. The new key goes at the end of its section, before the blank line. The missing
    // [System] section is appended at the end. Every line end becomes "\n".
    ASSERT_TRUE(files.save({5, "/v/a.m2t", "/v", "New"}));
    EXPECT_EQ(readAll(files.settingsPath()),
              "; my notes\n"
              "[initialize]\n"
              "SAVEFILENAME=New\n"
              "Extra=kept\n"
              "SaveFilePath=/v\n"
              "\n"
              "[Mine]\n"
              "x=1\n"
              "[System]\n"
              "EndStatus=5\n"
              "SavedFileFullPath=/v/a.m2t\n");

    // Closing without recording writes back what was read, the end status included.
    app::AppSettings read = app::AppSettings{};
    files.load(read);
    const std::string before = readAll(files.settingsPath());
    // Load followed by save reproduces the file byte for byte.
    ASSERT_TRUE(files.save(read));
    EXPECT_EQ(readAll(files.settingsPath()), before);
}

TEST_F(SettingsFilesTest, ValuesReadBackAsWritten) {
    app::SettingsFiles files(m_Root.string());
    // Trace of storedForm. "\"/v/quoted.dv\"" starts and ends with the same quote, so it is
    // wrapped in one more pair. " /v/lead and trail " has blanks at its ends, so it is quoted too.
    // "名前 'x'" does not begin with a quote, so it is written as it is.
    const app::AppSettings written{-2, "\"/v/quoted.dv\"", " /v/lead and trail ", "名前 'x'"};
    ASSERT_TRUE(files.save(written));
    app::AppSettings read;
    files.load(read);
    EXPECT_EQ(read.endStatus, written.endStatus);
    EXPECT_EQ(read.savedFileFullPath, written.savedFileFullPath);
    EXPECT_EQ(read.saveDir, written.saveDir);
    EXPECT_EQ(read.saveName, written.saveName);
}

TEST_F(SettingsFilesTest, AFileThatCannotBeWrittenIsLoggedAndLeftAsItWas) {
    // The settings folder lies below a plain file, so it cannot be created.
    writeAll(m_Root / "plain", "x");
    // Trace of ensureFolder: mkdir on ".../plain" fails with EEXIST and is passed over;
    // ".../plain/TavrinCapture" then fails, since its parent is a file. Each write then logs its
    // own path.
    app::SettingsFiles blocked((m_Root / "plain" / "TavrinCapture").string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.save(app::defaultSettings()));
    EXPECT_FALSE(blocked.writeSaveDir("/v"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(blocked.settingsPath()), std::string::npos);
    EXPECT_EQ(readAll(m_Root / "plain"), "x");

    // The settings file's name is taken by a folder: neither it nor the other file is touched.
    app::SettingsFiles files(m_Root.string());
    // A folder takes the settings file's name. save must fail and log that path, while
    // writeSaveDir, which writes another file, still succeeds.
    fs::create_directory(files.settingsPath());
    writeAll(fs::path(files.settingsPath()) / "inside", "y");
    ASSERT_TRUE(files.writeSaveDir("/v"));
    const std::string saveDir = readAll(files.saveDirPath());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(files.save(app::defaultSettings()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(files.settingsPath()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(files.settingsPath()));
    EXPECT_EQ(readAll(fs::path(files.settingsPath()) / "inside"), "y");
    EXPECT_EQ(readAll(files.saveDirPath()), saveDir);

    // A line break in a value would forge keys: the file is not written at all.
    testing::internal::CaptureStderr();
    // writeEntries checks for line breaks before it creates folders or reads anything, so the file
    // stays as it was. The captured log is read only to discard it.
    EXPECT_FALSE(files.writeSaveDir("/v\n[System]\nApplication=Other"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readAll(files.saveDirPath()), saveDir);
}

}  // namespace
