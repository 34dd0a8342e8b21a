// Settings folders and default values.
#include "AppSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"

namespace app {
namespace {

constexpr const char* LOG_COMPONENT = "settings";
constexpr const char* MAKER_FOLDER = "Velmora";
constexpr const char* PROGRAM_FOLDER = "TavrinCapture";

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::string buffer(16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

namespace {

std::string configFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    return homeFolder() + "/.config";
}

// The folder of an XDG_VIDEOS_DIR="..." line of user-dirs.dirs: "$HOME/..." or an absolute path;
// empty for anything else, and for $HOME itself, which is how the desktop turns the folder off.
std::string videosFolderOfLine(const std::string& line, const std::string& home) {
    constexpr std::string_view key = "XDG_VIDEOS_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) return {};
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    constexpr std::string_view homeVariable = "$HOME";
    if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
        const std::string rest = value.substr(homeVariable.size());
        if (rest.empty() || rest == "/" || rest[0] != '/') return {};
        value = home + rest;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value.size() > 1 && value[0] == '/' && value != home ? value : std::string();
}

}  // namespace

std::string settingsFolder() { return configFolder() + "/" + MAKER_FOLDER + "/" + PROGRAM_FOLDER; }

std::string videosFolder() {
    const std::string home = homeFolder();
    std::ifstream dirs(configFolder() + "/user-dirs.dirs");
    std::string found;
    // The last line that names the folder holds, as the shell that sources the file would have it.
    for (std::string line; std::getline(dirs, line);)
        if (std::string folder = videosFolderOfLine(line, home); !folder.empty()) found = std::move(folder);
    return found.empty() ? home + "/Videos" : found;
}

AppSettings defaultSettings() {
    AppSettings settings;
    settings.saveDir = videosFolder();
    settings.saveName = DEFAULT_SAVE_NAME;
    return settings;
}

bool isUsableSaveFolder(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

bool isUsableSaveName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ensureFolder(const std::string& utf8Path) {
    if (utf8Path.empty()) return false;
    // Each level from the top down, so a missing parent (a fresh ~/.config) is made too.
    for (size_t slash = utf8Path.find('/', 1);; slash = utf8Path.find('/', slash + 1)) {
        const std::string level = utf8Path.substr(0, slash);
        if (!isFolder(level) && ::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
            plat::log(plat::LogLevel::Error, LOG_COMPONENT, "cannot create the folder %s: %s", level.c_str(),
                      std::strerror(errno));
            return false;
        }
        if (slash == std::string::npos) break;
    }
    if (isFolder(utf8Path)) return true;
    plat::log(plat::LogLevel::Error, LOG_COMPONENT, "%s is not a folder", utf8Path.c_str());
    return false;
}

}  // namespace app
