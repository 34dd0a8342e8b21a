// The file reader: a regular file read through memory-mapped views (POSIX mmap).
#include "FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "TsPacket.h"
#include "Utf16.h"

namespace UMC {

namespace {
// Views span this many allocation units, a whole number of transport packets.
constexpr uint64_t kUnitsPerView = fmt::kTsPacketSize;
}  // namespace

// mmap offsets are multiples of the page size: that is the allocation granularity here.
FileReader::FileReader() : m_AllocationGranularity(sysconf(_SC_PAGESIZE)) {}

FileReader::~FileReader() { Close(); }

Status FileReader::Init(DataReaderParams* params) {
    auto* fileParams = KitCast<FileReaderParams>(params);
    if (!fileParams || m_AllocationGranularity <= 0) return UMC_ERR_INIT;
    m_ViewSize = kUnitsPerView * static_cast<uint64_t>(m_AllocationGranularity);
    Close();
    const std::string path =
        plat::toUtf8(plat::fixedText(fileParams->m_FileName, FileReaderParams::kPathCapacity));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return UMC_ERR_OPEN_FAILED;
    struct stat info {};
    // Only a regular file has a size that its mapping can be trusted to hold.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return UMC_ERR_OPEN_FAILED;
    }
    // A start at or past the end would leave nothing to read.
    if (fileParams->m_Start >= static_cast<uint64_t>(info.st_size)) {
        ::close(fd);
        return UMC_ERR_OPEN_FAILED;
    }
    m_Fd = fd;
    m_FileSize = static_cast<uint64_t>(info.st_size);
    m_Start = m_Position = fileParams->m_Start;
    return UMC_OK;
}

void FileReader::Unmap() {
    if (m_pView) ::munmap(m_pView, m_ViewLength);
    m_pView = nullptr;
    m_ViewOffset = m_ViewLength = 0;
}

Status FileReader::Close() {
    Unmap();
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
    m_Start = m_FileSize = m_Position = 0;
    return UMC_OK;
}

Status FileReader::Reset() {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    MoveTo(m_Start);
    return UMC_OK;
}

bool FileReader::InView(uint64_t start, uint64_t length) const {
    return m_pView && start >= m_ViewOffset && start - m_ViewOffset <= m_ViewLength &&
           length <= m_ViewLength - (start - m_ViewOffset);
}

Status FileReader::MapView(uint64_t start, uint64_t length) {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    const auto granularity = static_cast<uint64_t>(m_AllocationGranularity);
    const uint64_t viewOffset = std::min(m_Position, start) / granularity * granularity;
    if (viewOffset >= m_FileSize) return UMC_ERR_FAILED;
    const uint64_t needed = start + length - viewOffset;
    const uint64_t viewLength = std::min(std::max(m_ViewSize, needed), m_FileSize - viewOffset);
    Unmap();
    void* view = ::mmap(nullptr, viewLength, PROT_READ, MAP_SHARED, m_Fd, static_cast<off_t>(viewOffset));
    if (view == MAP_FAILED) return UMC_ERR_FAILED;
    m_pView = static_cast<uint8_t*>(view);
    m_ViewOffset = viewOffset;
    m_ViewLength = viewLength;
    return UMC_OK;
}

Status FileReader::PeekData(void* dst, uint32_t* len, int32_t offset) {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    if (!dst || !len) return UMC_ERR_NULL_PTR;
    // The reader cannot look behind its position.
    if (offset < 0) {
        *len = 0;
        return UMC_ERR_FAILED;
    }
    const uint64_t start = m_Position + static_cast<uint64_t>(offset);
    if (InView(start, *len)) {
        std::memcpy(dst, m_pView + (start - m_ViewOffset), *len);
        return UMC_OK;
    }
    if (start >= m_FileSize) {
        *len = 0;
        return UMC_ERR_END_OF_STREAM;
    }
    const uint64_t present = std::min<uint64_t>(*len, m_FileSize - start);
    if (MapView(start, present) != UMC_OK) {
        *len = 0;
        return UMC_ERR_FAILED;
    }
    std::memcpy(dst, m_pView + (start - m_ViewOffset), present);
    if (present < *len) {
        *len = static_cast<uint32_t>(present);
        return UMC_ERR_END_OF_STREAM;
    }
    return UMC_OK;
}

Status FileReader::ReadData(void* dst, uint32_t* len) {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    if (!dst || !len) return UMC_ERR_NULL_PTR;
    if (InView(m_Position, *len)) {
        std::memcpy(dst, m_pView + (m_Position - m_ViewOffset), *len);
        m_Position += *len;
        return UMC_OK;
    }
    const Status result = PeekData(dst, len, 0);
    MoveTo(m_Position + *len);
    return result;
}

// Within the current view only the position moves; elsewhere the next read maps a new view.
void FileReader::MoveTo(uint64_t position) {
    m_Position = std::clamp(position, m_Start, m_FileSize);
    if (m_pView && !(m_Position >= m_ViewOffset && m_Position - m_ViewOffset < m_ViewLength)) Unmap();
}

Status FileReader::MovePosition(int64_t distance, int32_t ch) {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    // Clamped to the start and the end of the file; the sum never leaves 64 bits.
    uint64_t target = m_Start;
    if (distance >= 0)
        target = m_Position + std::min(static_cast<uint64_t>(distance), m_FileSize - m_Position);
    else if (static_cast<uint64_t>(-(distance + 1)) < m_Position - m_Start)
        target = m_Position - static_cast<uint64_t>(-(distance + 1)) - 1;
    MoveTo(target);
    return UMC_OK;
}

Status FileReader::SetPositionFraction(double fraction) {
    if (m_Fd < 0) return UMC_ERR_NOT_INITIALIZED;
    const uint64_t size = m_FileSize - m_Start;
    const double target = (static_cast<double>(size) + 0.5) * fraction;
    // Negative, NaN and beyond the end are clamped before the conversion.
    if (!(target > 0))
        MoveTo(m_Start);
    else if (target >= static_cast<double>(size))
        MoveTo(m_FileSize);
    else
        MoveTo(m_Start + static_cast<uint64_t>(target));
    return UMC_OK;
}

}  // namespace UMC
