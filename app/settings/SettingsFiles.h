// The program's two INI files in the settings folder: TavrinCapture.ini with the four settings,
// read once at start and written at every recording start and stop and at close, and SaveDir.ini,
// which names the recording folder for other programs and is written at the end of every
// recording. Writes keep whatever else a person put in the files (other keys, sections, comments).
#pragma once

#include <string>

#include "AppSettings.h"

namespace app {

class SettingsFiles {
public:
    explicit SettingsFiles(std::string folder);

    const std::string& folder() const { return m_Folder; }
    std::string settingsPath() const;  // <folder>/TavrinCapture.ini
    std::string saveDirPath() const;   // <folder>/SaveDir.ini

    // Reads TavrinCapture.ini into the settings. A key that is absent leaves its member as it was
    // (the end status becomes 0); a key present with an empty value empties its member. A missing
    // file changes nothing but the end status.
    void load(AppSettings& settings) const;
    // Writes the four settings to TavrinCapture.ini, in the order EndStatus, SavedFileFullPath,
    // SaveFilePath, SaveFileName. False, with the reason logged and the file as it was, when it
    // cannot be written.
    bool save(const AppSettings& settings) const;
    // Writes SaveDir.ini: the program's name, the format version and the recording folder.
    bool writeSaveDir(const std::string& saveDir) const;

private:
    std::string m_Folder;
};

}  // namespace app
