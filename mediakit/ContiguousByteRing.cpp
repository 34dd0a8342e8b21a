#include "ContiguousByteRing.h"

#include <algorithm>

namespace UMC {

bool ContiguousByteRing::Allocate(size_t capacity) {
    Clear();
    // Storage of that size is kept: its pages are already in.
    if (m_bytes && m_capacity == capacity) return true;
    Free();
    m_bytes = MakeAlignedBytes(capacity);
    if (!m_bytes) return false;
    // Not zero-filled: a region is written before it is read, and the pages stay unused until then.
    m_capacity = capacity;
    return true;
}

void ContiguousByteRing::Free() {
    m_bytes.reset();
    m_capacity = 0;
    Clear();
}

void ContiguousByteRing::Clear() {
    m_aStart = m_aEnd = m_bEnd = 0;
    m_bActive = false;
}

ContiguousByteRing::Region ContiguousByteRing::FreeRegion(size_t minimum) const {
    minimum = std::max<size_t>(minimum, 1);
    if (m_bActive) {
        // Only the gap between the second part and the oldest byte keeps the order.
        Region gap{m_bEnd, m_aStart - m_bEnd};
        return gap.size >= minimum ? gap : Region{};
    }
    if (m_aStart == m_aEnd)
        return m_capacity >= minimum ? Region{0, m_capacity} : Region{};  // empty: start over at 0
    Region tail{m_aEnd, m_capacity - m_aEnd};
    Region head{0, m_aStart};
    if (tail.size >= minimum) return tail;
    return head.size >= minimum ? head : Region{};
}

bool ContiguousByteRing::Commit(size_t offset, size_t size) {
    if (m_bActive) {
        if (offset != m_bEnd || size > m_aStart - m_bEnd) return false;
        m_bEnd += size;
        return true;
    }
    if (m_aStart == m_aEnd) {
        if (offset > m_capacity || size > m_capacity - offset) return false;
        m_aStart = offset;
        m_aEnd = offset + size;
        return true;
    }
    if (offset == m_aEnd && size <= m_capacity - m_aEnd) {
        m_aEnd += size;
        return true;
    }
    if (offset == 0 && size <= m_aStart) {
        m_bActive = true;
        m_bEnd = size;
        return true;
    }
    return false;
}

void ContiguousByteRing::Release(size_t size) {
    m_aStart += std::min(size, m_aEnd - m_aStart);
    if (m_aStart != m_aEnd) return;
    if (m_bActive) {
        m_aStart = 0;
        m_aEnd = m_bEnd;
        m_bEnd = 0;
        m_bActive = false;
    }
}

}  // namespace UMC
