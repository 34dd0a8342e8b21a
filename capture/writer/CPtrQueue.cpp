// Chunk queue of the recording writer.
#include "CPtrQueue.h"

namespace capture {

namespace {
bool fits(size_t items, uint64_t queued, size_t length, size_t maxItems, uint64_t maxBytes) {
    return length != 0 && items < maxItems && queued + length <= maxBytes;
}
}  // namespace

bool CPtrQueue::push(int64_t id, std::vector<uint8_t>&& bytes, size_t maxItems, uint64_t maxBytes) {
    if (!fits(m_Items.size(), m_Bytes, bytes.size(), maxItems, maxBytes)) return false;
    auto item = std::make_unique<ChunkItem>();
    item->id = id;
    item->bytes = std::move(bytes);
    m_Bytes += item->bytes.size();
    m_Items.push_back(std::move(item));
    return true;
}

bool CPtrQueue::push(int64_t id, std::span<const uint8_t> bytes, size_t maxItems, uint64_t maxBytes) {
    if (!fits(m_Items.size(), m_Bytes, bytes.size(), maxItems, maxBytes)) return false;
    return push(id, std::vector<uint8_t>(bytes.begin(), bytes.end()), maxItems, maxBytes);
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
