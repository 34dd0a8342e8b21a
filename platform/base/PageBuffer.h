// Memory for big buffers straight from the system: zero without a fill, and taken page by page only
// where it is written. Where it spans whole huge pages the system is asked to back it with them, so
// that writing it through faults once per 2 MB rather than once per 4 kB (on a virtual machine each
// fault is dear).
#pragma once

#include <cstddef>
#include <cstdint>

#include "PlatformExport.h"

namespace plat {

class PLAT_BASE_API PageBuffer {
public:
    PageBuffer() = default;
    // Empty (data() null) for 0 bytes or when the memory is not there.
    explicit PageBuffer(size_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    explicit operator bool() const { return m_Data != nullptr; }

private:
    void release();

    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

}  // namespace plat
