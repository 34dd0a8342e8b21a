#include "BacklogFloor.h"

#include <algorithm>

namespace decoder {

void BacklogFloor::Add(uint64_t waiting) {
    m_Rounds[m_Next] = waiting;
    m_Next = (m_Next + 1) % kRounds;
    m_Count = std::min(m_Count + 1, kRounds);
}

uint64_t BacklogFloor::Floor() const {
    if (m_Count == 0) return 0;
    // The newest m_Count entries end just before m_Next.
    uint64_t least = UINT64_MAX;
    for (size_t i = 1; i <= m_Count; ++i) least = std::min(least, m_Rounds[(m_Next + kRounds - i) % kRounds]);
    return least;
}

}  // namespace decoder
