// The chunk queues between the capture thread and the writer thread: items in chunk-id order,
// added at the tail and taken from the head, with a cap so a disk that cannot keep up shows as a
// refused chunk instead of unbounded memory growth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace capture {

// One queued chunk: the recording's chunk counter and an owned copy of the bytes.
struct ChunkItem {
    int64_t id = -1;  // -1 means "none"; chunk ids only grow during a recording
    std::vector<uint8_t> bytes;
};

class CPtrQueue {
  public:
    // Refuses (false) an empty chunk, or one that would pass the item or byte cap. The moved form
    // takes the buffer only when it queues it; a refused buffer stays with the caller.
    bool push(int64_t id, std::vector<uint8_t>&& bytes, size_t maxItems, uint64_t maxBytes);
    bool push(int64_t id, std::span<const uint8_t> bytes, size_t maxItems, uint64_t maxBytes);
    // Puts back the unwritten rest of a taken item, ahead of everything else.
    void pushFront(std::unique_ptr<ChunkItem> item);
    std::unique_ptr<ChunkItem> pop();
    const ChunkItem* head() const { return m_Items.empty() ? nullptr : m_Items.front().get(); }
    bool empty() const { return m_Items.empty(); }
    size_t count() const { return m_Items.size(); }
    uint64_t bytes() const { return m_Bytes; }
    void clear();

  private:
    std::deque<std::unique_ptr<ChunkItem>> m_Items;
    uint64_t m_Bytes = 0;
};

}  // namespace capture
