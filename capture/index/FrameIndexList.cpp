// The recording index list; every operation holds the list lock for its own duration only.
#include "FrameIndexList.h"

namespace capture {

void FrameIndexList::append(const FrameIndexNode& node) {
    std::lock_guard lock(m_Mutex);
    m_Nodes.push_back(node);
}

std::optional<FrameIndexNode> FrameIndexList::last() const {
    std::lock_guard lock(m_Mutex);
    if (m_Nodes.empty()) return std::nullopt;
    return m_Nodes.back();
}

size_t FrameIndexList::count() const {
    std::lock_guard lock(m_Mutex);
    return m_Nodes.size();
}

std::optional<FrameIndexNode> FrameIndexList::get(size_t position) const {
    std::lock_guard lock(m_Mutex);
    if (position >= m_Nodes.size()) return std::nullopt;
    return m_Nodes[position];
}

void FrameIndexList::clear() {
    std::lock_guard lock(m_Mutex);
    m_Nodes.clear();
}

bool FrameIndexList::completeFirstWithKey(uint64_t timeStamp, int64_t time) {
    std::lock_guard lock(m_Mutex);
    for (FrameIndexNode& node : m_Nodes) {
        // A node already dated keeps its date: GOPs of different takes may carry the same time
        // stamp while both are still held in the list.
        if (!node.complete && (node.key & kTimeStampMask) == (timeStamp & kTimeStampMask)) {
            node.time = time;
            node.complete = true;
            return true;
        }
    }
    return false;
}

bool FrameIndexList::completeLast(int64_t time) {
    std::lock_guard lock(m_Mutex);
    if (m_Nodes.empty()) return false;
    m_Nodes.back().time = time;
    m_Nodes.back().complete = true;
    return true;
}

}  // namespace capture
