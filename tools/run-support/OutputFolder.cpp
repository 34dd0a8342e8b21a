// The check of an output file's folder (see OutputFolder.h).
#include "OutputFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace runsupport {

std::optional<std::string> outputFolderProblem(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The folder is everything before the last slash: "out/a.ts" gives "out", "/a.ts" gives "/", a
    // bare "a.ts" gives "." and "out/" gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return "the folder " + folder + " does not exist";
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    // Creating a file in the folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " is not writable";
    return std::nullopt;
}

}  // namespace runsupport
