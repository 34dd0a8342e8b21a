// Why a file cannot be written where a command line names it, said before any work starts: the
// libraries only fail later, and with less to say.
#pragma once

#include <optional>
#include <string>

namespace runsupport {

// Nothing when the folder that `path` lies in (the working folder for a bare name; `path` itself
// when it ends in "/") exists, is a folder and is writable; else the reason in one line.
std::optional<std::string> outputFolderProblem(const std::string& path);

}  // namespace runsupport
