// Why a recording path cannot work, said before the capture library is asked: the library only
// answers 0 for a path it refuses, which tells a person nothing.
#pragma once

#include <optional>
#include <string>

namespace capturerun {

// Nothing when the path is absolute, its folder exists and is writable, and its name leaves room
// for the number or time stamp and the extension the library adds; else the reason in one line.
// A path ending in "/" is a folder.
std::optional<std::string> recordingPathProblem(const std::string& path);

}  // namespace capturerun
