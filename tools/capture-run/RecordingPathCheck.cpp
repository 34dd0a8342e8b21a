// The checks of a recording path (see RecordingPathCheck.h).
#include "RecordingPathCheck.h"

#include <climits>

#include "OutputFolder.h"

namespace capturerun {
namespace {

// Room the library may add to a name: "_YYYYMMDD_HHMMSS" or a four-digit counter, a suffix that
// makes the name unique, and the extension.
constexpr size_t NAME_ROOM = 32;

}  // namespace

std::optional<std::string> recordingPathProblem(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return path + " is a relative path; give an absolute path (starting with /)";
    const size_t slash = path.rfind('/');
    if (slash == 0 && path.size() > 1)
        return path + " lies directly in /; give a path with a folder, e.g. /home/me/Videos/" +
               path.substr(1);
    const std::string name = path.substr(slash + 1);
    if (auto problem = runsupport::outputFolderProblem(path)) return problem;
    if (name.size() + NAME_ROOM > NAME_MAX)
        return "the name " + name + " is too long (" + std::to_string(name.size()) + " bytes; at most " +
               std::to_string(NAME_MAX - NAME_ROOM) + " leave room for the number and the extension)";
    if (path.size() + NAME_ROOM > PATH_MAX)
        return "the path is too long (" + std::to_string(path.size()) + " bytes)";
    return std::nullopt;
}

}  // namespace capturerun
