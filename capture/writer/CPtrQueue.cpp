// Chunk queue of the recording writer.
#include "CPtrQueue.h"

namespace capture {

bool CPtrQueue::push(int64_t id, std::span<const uint8_t> bytes, size_t maxItems, uint64_t maxBytes) {
    if (bytes.empty()) return false;
    if (m_Items.size() >= maxItems || m_Bytes + bytes.size() > maxBytes) return false;
    auto item = std::make_unique<ChunkItem>();
    item->id = id;
    item->bytes.assign(bytes.begin(), bytes.end());
    m_Bytes += bytes.size();
    m_Items.push_back(std::move(item));
    return true;
}

void CPtrQueue::pushFront(std::unique_ptr<ChunkItem> item) {
    if (!item || item->bytes.empty()) return;
    m_Bytes += item->bytes.size();
    m_Items.push_front(std::move(item));
}

std::unique_ptr<ChunkItem> CPtrQueue::pop() {
    if (m_Items.empty()) return nullptr;
    auto item = std::move(m_Items.front());
    m_Items.pop_front();
    m_Bytes -= item->bytes.size();
    return item;
}

void CPtrQueue::clear() {
    m_Items.clear();
    m_Bytes = 0;
}

}  // namespace capture
