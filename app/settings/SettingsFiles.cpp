// The program's INI files over the platform's profile-file module.
#include "SettingsFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "File.h"
#include "IniFile.h"
#include "Log.h"
#include "ParseNumber.h"

namespace app {
namespace {

constexpr const char* LOG_COMPONENT = "settings";
constexpr const char* SETTINGS_FILE = "TavrinCapture.ini";
constexpr const char* SAVE_DIR_FILE = "SaveDir.ini";

constexpr std::string_view SYSTEM = "System";
constexpr std::string_view INITIALIZE = "Initialize";
constexpr std::string_view FILE_SECTION = "File";
constexpr std::string_view END_STATUS = "EndStatus";
constexpr std::string_view SAVED_FILE_FULL_PATH = "SavedFileFullPath";
constexpr std::string_view SAVE_FILE_PATH = "SaveFilePath";
constexpr std::string_view SAVE_FILE_NAME = "SaveFileName";

struct Entry {
    std::string_view section;
    std::string_view key;
    std::string value;
};

// The reader drops blanks around a value and one pair of quotes around it; a value that would lose
// either is written inside quotes, so that it reads back as it was.
std::string storedForm(const std::string& value) {
    const bool blankAtEnd = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                               value.back() == ' ' || value.back() == '\t');
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blankAtEnd || quoted ? "\"" + value + "\"" : value;
}

bool hasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

// Reads the file when there is one; false when it exists but cannot be read, since writing then
// would replace what a person wrote with our four keys.
bool loadExisting(plat::IniFile& ini, const std::string& path) {
    if (!plat::fileExists(path)) return true;
    if (ini.load(path)) return true;
    plat::log(plat::LogLevel::Error, LOG_COMPONENT, "cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
}

// Writes next to the file and renames over it, so a failed write (full disk) leaves the old file
// whole. A symbolic link is followed, so the file it names is the one replaced.
bool replaceFile(const plat::IniFile& ini, const std::string& path) {
    std::string target = path;
    mode_t mode = 0644;
    if (plat::fileExists(path)) {
        if (::access(path.c_str(), W_OK) != 0) return false;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    ::close(fd);
    const bool written = ini.save(temporary) && ::chmod(temporary.c_str(), mode) == 0 &&
                         ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    return written;
}

// Sets the entries in order, as one profile write after the other would, and writes the file once.
bool writeEntries(const std::string& folder, const std::string& path, std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        if (!hasLineBreak(entry.value)) continue;
        plat::log(plat::LogLevel::Error, LOG_COMPONENT, "not written to %s: %.*s holds a line break",
                  path.c_str(), static_cast<int>(entry.key.size()), entry.key.data());
        return false;
    }
    if (!ensureFolder(folder)) {
        plat::log(plat::LogLevel::Error, LOG_COMPONENT, "cannot write %s: no settings folder", path.c_str());
        return false;
    }
    plat::IniFile ini;
    if (!loadExisting(ini, path)) return false;
    for (const Entry& entry : entries) ini.setString(entry.section, entry.key, storedForm(entry.value));
    if (replaceFile(ini, path)) return true;
    plat::log(plat::LogLevel::Error, LOG_COMPONENT, "cannot write %s: %s", path.c_str(),
              std::strerror(errno));
    return false;
}

}  // namespace

SettingsFiles::SettingsFiles(std::string folder) : m_Folder(std::move(folder)) {}

std::string SettingsFiles::settingsPath() const { return m_Folder + "/" + SETTINGS_FILE; }

std::string SettingsFiles::saveDirPath() const { return m_Folder + "/" + SAVE_DIR_FILE; }

void SettingsFiles::load(AppSettings& settings) const {
    const std::string path = settingsPath();
    settings.endStatus = 0;
    plat::IniFile ini;
    if (!loadExisting(ini, path)) return;
    if (auto text = ini.value(SYSTEM, END_STATUS); text && !text->empty()) {
        constexpr int32_t low = std::numeric_limits<int32_t>::min();
        constexpr int32_t high = std::numeric_limits<int32_t>::max();
        if (auto number = plat::parseNumber<int32_t>(*text, low, high))
            settings.endStatus = *number;
        else
            plat::log(plat::LogLevel::Warn, LOG_COMPONENT, "%s",
                      plat::numberRefusal(path, END_STATUS, *text, low, high).c_str());
    }
    const struct {
        std::string_view section;
        std::string_view key;
        std::string AppSettings::*member;
    } strings[] = {
        {SYSTEM, SAVED_FILE_FULL_PATH, &AppSettings::savedFileFullPath},
        {INITIALIZE, SAVE_FILE_PATH, &AppSettings::saveDir},
        {INITIALIZE, SAVE_FILE_NAME, &AppSettings::saveName},
    };
    for (const auto& row : strings) {
        if (auto value = ini.value(row.section, row.key)) settings.*row.member = std::move(*value);
    }
}

bool SettingsFiles::save(const AppSettings& settings) const {
    return writeEntries(m_Folder, settingsPath(),
                        {{SYSTEM, END_STATUS, std::to_string(settings.endStatus)},
                         {SYSTEM, SAVED_FILE_FULL_PATH, settings.savedFileFullPath},
                         {INITIALIZE, SAVE_FILE_PATH, settings.saveDir},
                         {INITIALIZE, SAVE_FILE_NAME, settings.saveName}});
}

bool SettingsFiles::writeSaveDir(const std::string& saveDir) const {
    return writeEntries(m_Folder, saveDirPath(),
                        {{SYSTEM, "Application", "TavrinCapture"},
                         {SYSTEM, "FormatVersion", "1.0"},
                         {FILE_SECTION, SAVE_FILE_PATH, saveDir}});
}

}  // namespace app
