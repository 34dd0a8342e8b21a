// The program's settings as the dialog holds them, and the folders they come from: the settings
// folder under the XDG configuration folder and the default recording folder, the user's videos
// folder.
// Paths are UTF-8, as the file system takes them.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct AppSettings {
    int32_t endStatus = 0;          // written back as read; every end of a recording sets 0
    std::string savedFileFullPath;  // the last recording's full path
    std::string saveDir;            // folder of recordings
    std::string saveName;           // base name of recordings
};

inline constexpr const char* DEFAULT_SAVE_NAME = "Material";

// The user's home folder: $HOME, else the password database's entry; empty when neither is known.
std::string homeFolder();
// ${XDG_CONFIG_HOME:-$HOME/.config}/Velmora/TavrinCapture; a relative XDG_CONFIG_HOME is ignored,
// as the XDG rules ask.
std::string settingsFolder();
// The user's videos folder: XDG_VIDEOS_DIR of user-dirs.dirs in the XDG configuration folder, as
// the desktop names it, else $HOME/Videos.
std::string videosFolder();
// The values before the settings file is read: no end status, no last recording, recordings go to
// the videos folder under the name "Material".
AppSettings defaultSettings();

// Whether a folder or base name read from the settings can name a recording: the folder an
// absolute path, the name one file name (not empty, no '/', not "." or "..").
bool isUsableSaveFolder(const std::string& folder);
bool isUsableSaveName(const std::string& name);

// Creates the folder and every missing folder above it. False, with the reason logged, when the
// folder is not there afterwards.
bool ensureFolder(const std::string& utf8Path);

}  // namespace app
