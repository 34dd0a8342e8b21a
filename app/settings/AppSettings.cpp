// Settings folders and default values.
#include "AppSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string settingsFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = homeFolder() + "/.config";
    return base + "/" + MAKER_FOLDER + "/" + PROGRAM_FOLDER;
}

AppSettings defaultSettings() {
    AppSettings settings;
    settings.saveDir = homeFolder() + "/Videos";
    settings.saveName = DEFAULT_SAVE_NAME;
    return settings;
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
