// The store the dialog reads its settings from and writes them to (the INI files in the program).
#pragma once

#include <string>

#include "AppSettings.h"

namespace app {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Fills what the files hold; keeps the values it finds no entry for.
    virtual void load(AppSettings& settings) = 0;
    // False when the settings could not be written.
    virtual bool save(const AppSettings& settings) = 0;
    // The folder of recordings, in the file other programs read it from; false when not written.
    virtual bool writeSaveDir(const std::string& saveDir) = 0;
};

}  // namespace app
