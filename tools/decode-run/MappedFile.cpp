/*
 * Maps a regular file read-only and privately, then gives its pages back with madvise as a reader
 * moves through it. m_Released marks how far pages were given back and only moves forward in whole
 * pages; releaseAll resets it so a second pass counts from the start.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace decoderun {

MappedFile::~MappedFile() {
    if (m_Data) munmap(const_cast<uint8_t*>(m_Data), m_Size);
}

bool MappedFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Only regular files are mapped; a folder or device is refused, and the descriptor is closed
    // on every path.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "cannot read " + path + ": not a file";
        close(fd);
        return false;
    }
    m_Size = static_cast<size_t>(status.st_size);
    // mmap rejects a zero length, so an empty file keeps m_Data null and bytes() is empty.
    if (m_Size > 0) {
        void* data = mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            error = "cannot map " + path + ": " + std::strerror(errno);
            m_Size = 0;
            close(fd);
            return false;
        }
        m_Data = static_cast<const uint8_t*>(data);
    }
    close(fd);
    return true;
}

void MappedFile::release(size_t offset) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds down to whole pages: with 4096-byte pages, offset 10000 gives 8192.
    const size_t whole = std::min(offset, m_Size) / page * page;
    if (!m_Data || whole <= m_Released) return;
    // Each give-back interrupts every processor that runs one of our threads, to drop the pages'
    // translations: a batch at a time keeps that rare.
    if (whole - m_Released < kReleaseBatchBytes && offset < m_Size) return;
    // The pages are dropped from memory; a later read loads them again from the file.
    madvise(const_cast<uint8_t*>(m_Data) + m_Released, whole - m_Released, MADV_DONTNEED);
    m_Released = whole;
}

void MappedFile::releaseAll() {
    release(m_Size);
    // After the final release, the next pass gives pages back from offset 0 again.
    m_Released = 0;
}

}  // namespace decoderun
