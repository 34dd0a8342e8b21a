// Bounded pool of chunk buffers shared by the capture and writer threads.
#include "ChunkBufferPool.h"

#include <algorithm>

namespace capture {

std::vector<uint8_t> ChunkBufferPool::take(size_t size) {
    std::vector<uint8_t> buffer = takeEmpty(size);
    buffer.resize(size);
    return buffer;
}

std::vector<uint8_t> ChunkBufferPool::takeEmpty(size_t size) {
    std::vector<uint8_t> buffer;
    {
        std::lock_guard g(m_Lock);
        // The smallest kept buffer that holds the size, so sound chunks leave the large video
        // buffers alone; else the largest, so a grown chunk size settles after one allocation.
        auto chosen = m_Buffers.end();
        for (auto it = m_Buffers.begin(); it != m_Buffers.end(); ++it) {
            const bool fits = it->capacity() >= size;
            if (chosen == m_Buffers.end()) {
                chosen = it;
                continue;
            }
            const bool chosenFits = chosen->capacity() >= size;
            if (fits ? (!chosenFits || it->capacity() < chosen->capacity())
                     : (!chosenFits && it->capacity() > chosen->capacity()))
                chosen = it;
        }
        if (chosen != m_Buffers.end()) {
            buffer = std::move(*chosen);
            m_Buffers.erase(chosen);
        }
    }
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
