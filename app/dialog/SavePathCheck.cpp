#include "SavePathCheck.h"

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include "Utf16.h"

namespace app {

namespace {

// The longest single name a Linux file system takes, in bytes.
constexpr size_t kMaxNameBytes = NAME_MAX;

bool hasOverlongName(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end - start > kMaxNameBytes) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

SaveProblem folderProblem(const std::string& utf8Folder) {
    if (hasOverlongName(utf8Folder)) return SaveProblem::NameTooLong;
    struct stat info {};
    if (::stat(utf8Folder.c_str(), &info) != 0) {
        if (errno == ENAMETOOLONG) return SaveProblem::NameTooLong;
        // A folder on the way that may not be entered: it exists, but nothing can be made in it.
        return errno == EACCES ? SaveProblem::FolderNotWritable : SaveProblem::NoFolder;
    }
    if (!S_ISDIR(info.st_mode)) return SaveProblem::NoFolder;
    // Checks the mode bits for an ordinary user, and for everyone a read-only mount or an
    // immutable folder.
    if (::access(utf8Folder.c_str(), W_OK | X_OK) != 0) return SaveProblem::FolderNotWritable;
    return SaveProblem::None;
}

SaveProblem savePathProblem(const std::u16string& path) {
    if (path.size() > kMaxPathChars) return SaveProblem::NameTooLong;
    const std::string utf8 = plat::toUtf8(path);
    if (hasOverlongName(utf8)) return SaveProblem::NameTooLong;
    const size_t slash = utf8.rfind('/');
    if (slash == std::string::npos) return SaveProblem::NoFolder;
    return folderProblem(slash == 0 ? std::string("/") : utf8.substr(0, slash));
}

}  // namespace app
