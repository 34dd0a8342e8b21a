// Why a file cannot be made at a path, as far as the file system tells before trying: the name is
// too long, the folder is missing, or it cannot be written to. The dialog says the reason that
// applies instead of one text for every refusal.
#pragma once

#include <cstddef>
#include <string>

namespace app {

enum class SaveProblem { None, NameTooLong, NoFolder, FolderNotWritable };

// Longest path (in UTF-16 units) the dialog hands on, as its path buffers hold.
inline constexpr size_t kMaxPathChars = 259;

// The first problem with making a new file at `path`: a path over kMaxPathChars or a name over the
// file system's limit for one name, a folder that is not there (or is not a folder), a folder this
// process may not create files in. None does not promise that the file can be made (a full disk,
// a name taken meanwhile).
SaveProblem savePathProblem(const std::u16string& path);

// The problem with the folder alone (NoFolder or FolderNotWritable), for a folder shown as it is.
SaveProblem folderProblem(const std::string& utf8Folder);

}  // namespace app
