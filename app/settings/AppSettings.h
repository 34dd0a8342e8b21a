// The program's settings as the dialog holds them, and the folders they come from: the settings
// folder under the XDG configuration folder and the default recording folder under $HOME.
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
// The values before the settings file is read: no end status, no last recording, recordings go to
// $HOME/Videos under the name "Material".
AppSettings defaultSettings();

// Creates the folder and every missing folder above it. False, with the reason logged, when the
// folder is not there afterwards.
bool ensureFolder(const std::string& utf8Path);

}  // namespace app
