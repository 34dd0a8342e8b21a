// Bounded pool of chunk buffers shared by the capture and writer threads.
#include "ChunkBufferPool.h"

#include <algorithm>

namespace capture {

std::vector<uint8_t> ChunkBufferPool::take(size_t size) {
    std::vector<uint8_t> buffer;
    {
        std::lock_guard g(m_Lock);
        // The largest kept buffer, so a grown chunk size settles after one allocation.
        const auto largest = std::max_element(m_Buffers.begin(), m_Buffers.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
        if (largest != m_Buffers.end()) {
            buffer = std::move(*largest);
            m_Buffers.erase(largest);
        }
    }
    buffer.resize(size);
    return buffer;
}

void ChunkBufferPool::give(std::vector<uint8_t>&& buffer) {
    std::vector<uint8_t> gone = std::move(buffer);
    if (gone.capacity() == 0) return;
    gone.clear();
    std::lock_guard g(m_Lock);
    if (m_Buffers.size() < m_MaxBuffers) m_Buffers.push_back(std::move(gone));
}

size_t ChunkBufferPool::kept() const {
    std::lock_guard g(m_Lock);
    return m_Buffers.size();
}

}  // namespace capture
