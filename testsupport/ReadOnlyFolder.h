// A folder in which this process cannot create files while the object lives: its write bits are
// taken away and, for root (whom mode bits do not stop), the file system's immutable flag is set.
// Both are undone when the object goes.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : m_Folder(std::move(folder)) {
        std::error_code error;
        std::filesystem::permissions(m_Folder,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, error);
        if (::geteuid() == 0) setImmutable(m_Folder, true);
        m_Made = !error && ::access(m_Folder.c_str(), W_OK) != 0;
    }
    ~ReadOnlyFolder() { release(m_Folder); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False where the file system has no immutable flag (tmpfs) and the process is root.
    bool made() const { return m_Made; }

    // Makes a folder left read-only (by a run that ended early) writable again.
    static void release(const std::filesystem::path& folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) return;
        if (::geteuid() == 0) setImmutable(folder, false);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }

private:
    static void setImmutable(const std::filesystem::path& folder, bool on) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::filesystem::path m_Folder;
    bool m_Made = false;
};

}  // namespace testsupport
