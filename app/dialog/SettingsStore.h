// The dialog's settings as the INI files keep them, and the store that reads and writes them.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct DialogSettings {
    int32_t endStatus = 0;
    std::u16string savedFileFullPath;
    std::u16string saveDir;
    std::u16string saveName = u"Material";
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Fills what the files hold; keeps the values it finds no entry for.
    virtual void load(DialogSettings& settings) = 0;
    virtual void save(const DialogSettings& settings) = 0;
};

}  // namespace app
