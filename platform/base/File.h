// POSIX files: every write is complete or an error, EINTR and short writes handled, every
// failure reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "PlatformExport.h"

namespace plat {

// Which file a name or descriptor refers to: its device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class PLAT_BASE_API File {
public:
    // CreateExclusive: a new file; fails with EEXIST when the name exists.
    enum class Mode { Read, CreateTruncate, CreateExclusive, ReadWrite };

    File() = default;
    ~File();  // closes; an error at that point is only logged
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open(const std::string& utf8Path, Mode mode);
    bool isOpen() const { return m_Fd >= 0; }
    bool write(const void* data, size_t length);                     // all bytes or false
    bool writeAt(uint64_t offset, const void* data, size_t length);  // pwrite, all bytes or false
    size_t read(void* data, size_t length);                          // 0 at end or on error
    bool seek(uint64_t offset);
    std::optional<uint64_t> position() const;
    std::optional<uint64_t> size() const;
    bool truncate(uint64_t size);  // ftruncate: the file ends at size
    // Names the open file has in the file system: 0 once it was deleted, alone or with its folder.
    std::optional<uint64_t> linkCount() const;
    std::optional<FileIdentity> identity() const;
    bool close();                              // false when the close reported an error
    int lastError() const { return m_Error; }  // errno of the last failure

private:
    int m_Fd = -1;
    int m_Error = 0;
};

PLAT_BASE_API bool fileExists(const std::string& utf8Path);
PLAT_BASE_API bool deleteFile(const std::string& utf8Path);
PLAT_BASE_API std::optional<uint64_t> fileSize(const std::string& utf8Path);
// The file the path names now (nothing when it names none).
PLAT_BASE_API std::optional<FileIdentity> fileIdentity(const std::string& utf8Path);
// Bytes available to the caller on the volume of a folder (statvfs f_bavail x f_frsize).
PLAT_BASE_API std::optional<uint64_t> freeBytesOfFolder(const std::string& utf8Folder);
// The folder part of a path (up to, not including, the last '/'); "/" for "/x"; "" without '/'.
PLAT_BASE_API std::string folderOf(const std::string& utf8Path);
// Folder of the running executable.
PLAT_BASE_API std::string programFolder();

}  // namespace plat
