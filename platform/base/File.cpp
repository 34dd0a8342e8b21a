// POSIX files. Writes loop over EINTR and short writes until every byte is written or an error
// occurs; an error is always reported, including one from close.
#include "File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Log.h"

namespace plat {

File::~File() {
    // A destructor cannot return the failure, so the errno saved by close is only logged.
    if (isOpen() && !close()) log(LogLevel::Error, "file", "close failed: %s", std::strerror(m_Error));
}

// The source's descriptor becomes -1, so only one object ever closes it.
File::File(File&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)), m_Error(other.m_Error) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor held here is closed before the other is taken over; a close error can
        // only be logged.
        if (isOpen() && !close()) log(LogLevel::Error, "file", "close failed: %s", std::strerror(m_Error));
        m_Fd = std::exchange(other.m_Fd, -1);
        m_Error = other.m_Error;
    }
    return *this;
}

bool File::open(const std::string& utf8Path, Mode mode) {
    // Reopening closes the current descriptor first; if that close fails, open returns false with
    // lastError holding the close error.
    if (isOpen() && !close()) return false;
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::CreateTruncate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::CreateExclusive:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    do {
        // 0666 is the mode a created file gets before the process umask is applied; an open
        // interrupted by a signal is tried again.
        m_Fd = ::open(utf8Path.c_str(), flags, 0666);
    } while (m_Fd < 0 && errno == EINTR);
    if (m_Fd < 0) {
        // On failure m_Fd stays negative, so isOpen is false and lastError holds the errno.
        m_Error = errno;
        return false;
    }
    return true;
}

// Runs op(bytes, count, done) until all of length is done. A call that writes nothing without
// an error would loop forever; it is reported as ENOSPC, which is what it means for a file.
template <class Op>
static bool writeAll(const void* data, size_t length, int& error, Op op) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        // done is passed to op so that a positioned write can work out its own offset.
        const ssize_t n = op(bytes + done, length - done, done);
        if (n < 0) {
            // errno is read only when the call returned -1, where it is set; an interrupted call
            // is tried again with the same offset.
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool File::write(const void* data, size_t length) {
    if (!isOpen()) {
        m_Error = EBADF;
        return false;
    }
    return writeAll(data, length, m_Error,
                    [this](const uint8_t* p, size_t n, size_t) { return ::write(m_Fd, p, n); });
}

bool File::writeAt(uint64_t offset, const void* data, size_t length) {
    if (!isOpen()) {
        m_Error = EBADF;
        return false;
    }
    // pwrite writes at offset + done and leaves the file position unchanged, so this can be mixed
    // with seek and read.
    return writeAll(data, length, m_Error, [this, offset](const uint8_t* p, size_t n, size_t done) {
        return ::pwrite(m_Fd, p, n, static_cast<off_t>(offset + done));
    });
}

// Reads loop until length bytes arrive or the file ends; on an error the bytes already read are
// returned and lastError tells the cause.
size_t File::read(void* data, size_t length) {
    if (!isOpen()) {
        m_Error = EBADF;
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(m_Fd, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_Error = errno;
            break;
        }
        // A zero-byte read means end of file, so a short count is returned without an error.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool File::seek(uint64_t offset) {
    // On a closed File, lseek on -1 fails with EBADF, which is recorded like any other error.
    if (::lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        m_Error = errno;
        return false;
    }
    return true;
}

std::optional<uint64_t> File::position() const {
    // Being const, this only returns nothing on failure and leaves lastError untouched, as do
    // size, linkCount and identity.
    const off_t pos = ::lseek(m_Fd, 0, SEEK_CUR);
    if (pos < 0) return std::nullopt;
    return static_cast<uint64_t>(pos);
}

std::optional<uint64_t> File::size() const {
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> File::linkCount() const {
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_nlink);
}

std::optional<FileIdentity> File::identity() const {
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool File::truncate(uint64_t size) {
    // An ftruncate interrupted by a signal is tried again; any other error is kept and returned as
    // false.
    while (::ftruncate(m_Fd, static_cast<off_t>(size)) != 0) {
        if (errno == EINTR) continue;
        m_Error = errno;
        return false;
    }
    return true;
}

bool File::close() {
    if (!isOpen()) return true;
    // The descriptor is released even when close reports an error (EINTR included), so it is
    // never retried; the error still means data may be lost.
    const int rc = ::close(std::exchange(m_Fd, -1));
    if (rc != 0) {
        m_Error = errno;
        return false;
    }
    return true;
}

bool fileExists(const std::string& utf8Path) {
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone reports false.
    return ::stat(utf8Path.c_str(), &st) == 0;
}

// The errno of a failed unlink is not kept anywhere.
bool deleteFile(const std::string& utf8Path) { return ::unlink(utf8Path.c_str()) == 0; }

std::optional<uint64_t> fileSize(const std::string& utf8Path) {
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<FileIdentity> fileIdentity(const std::string& utf8Path) {
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<uint64_t> freeBytesOfFolder(const std::string& utf8Folder) {
    struct statvfs vfs {};
    if (::statvfs(utf8Folder.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks an unprivileged caller may use, in units of f_frsize, so the
    // product is in bytes.
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

std::string folderOf(const std::string& utf8Path) {
    const size_t slash = utf8Path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    // For "a/b/c" this gives "a/b", and a trailing slash is dropped: "dir/" gives "dir".
    return utf8Path.substr(0, slash);
}

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts long targets, so a result that fills the whole
    // 4096-byte buffer may be cut short and is answered with an empty string.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    // The buffer is trimmed to the link's length before its folder is taken.
    path.resize(static_cast<size_t>(n));
    return folderOf(path);
}

}  // namespace plat
