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

// Where a chunk's frames begin, so the writer counts the frames that reached each file and cuts a
// failed write back to its last whole unit.
struct ChunkFrames {
    std::vector<uint32_t> starts;  // offsets of the frames that begin in the chunk, ascending
    uint32_t unitBytes = 0;        // a fixed unit (a TS packet); 0: the frames are the units

    // Frames that begin in [from, to).
    uint64_t countIn(size_t from, size_t to) const;
    // The end of the last whole unit of a write that began at `from` (a unit boundary) and
    // reached `reached`; `from` when none is whole.
    size_t wholeEnd(size_t from, size_t reached) const;
    // The first n bytes were taken off the chunk.
    void dropFront(size_t n);
};

// One queued chunk: the recording's chunk counter and an owned copy of the bytes.
struct ChunkItem {
    int64_t id = -1;  // -1 means "none"; chunk ids only grow during a recording
    std::vector<uint8_t> bytes;
    ChunkFrames frames;
};

class CPtrQueue {
public:
    // Refuses (false) an empty chunk, or one that would pass the item or byte cap. The moved form
    // takes the buffer only when it queues it; a refused buffer stays with the caller.
    bool push(int64_t id, std::vector<uint8_t>&& bytes, size_t maxItems, uint64_t maxBytes,
              ChunkFrames frames = {});
    bool push(int64_t id, std::span<const uint8_t> bytes, size_t maxItems, uint64_t maxBytes,
              ChunkFrames frames = {});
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
