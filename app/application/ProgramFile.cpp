/*
 * Splits the running program's path, taken from the /proc/self/exe link or else from argv0 made
 * absolute, into a folder and a file name.
 */
#include "ProgramFile.h"

#include <filesystem>
#include <system_error>

namespace app {

ProgramFile runningProgramFile(const char* argv0) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) path = std::filesystem::absolute(argv0 ? argv0 : "", error);
    ProgramFile file;
    file.folder = path.parent_path().string();
    // For example, /opt/x/app gives the folder /opt/x/ and the name app.
    if (file.folder.empty() || file.folder.back() != '/') file.folder += '/';
    file.name = path.filename().string();
    return file;
}

}  // namespace app
