/*
 * Owns an anonymous private mapping of the requested size and is move-only. release unmaps it and
 * leaves the object empty, the same state a zero-size or failed construction gives.
 */
#include "PageBuffer.h"

#include <utility>

#include <sys/mman.h>

namespace plat {
namespace {

// 2 MB. A smaller buffer cannot span a huge page, so it gets no advice.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

PageBuffer::PageBuffer(size_t bytes) {
    if (bytes == 0) return;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    // Only advice: without huge pages the buffer works the same, with more faults.
    if (bytes >= kHugePage) (void)madvise(pages, bytes, MADV_HUGEPAGE);
    m_Data = static_cast<uint8_t*>(pages);
    m_Size = bytes;
}

PageBuffer::~PageBuffer() { release(); }

// The source is left empty, so its destructor unmaps nothing.
PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_Data = std::exchange(other.m_Data, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
    }
    return *this;
}

void PageBuffer::release() {
    // Null and 0 afterwards, so a second release or the destructor after a move does nothing.
    if (m_Data) munmap(m_Data, m_Size);
    m_Data = nullptr;
    m_Size = 0;
}

}  // namespace plat
