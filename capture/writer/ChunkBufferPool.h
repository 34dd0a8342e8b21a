// Chunk buffers the capture thread fills and the writer thread gives back once written, so a
// recording reuses a few buffers instead of allocating (and faulting in) a fresh one per poll.
//
// Thread-safe: the capture thread takes, the writer thread gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace capture {

class ChunkBufferPool {
public:
    static constexpr size_t kDefaultMaxBuffers = 8;

    explicit ChunkBufferPool(size_t maxBuffers = kDefaultMaxBuffers) : m_MaxBuffers(maxBuffers) {}

    // A buffer of `size` bytes (contents unspecified), reusing a kept one when any is kept: the
    // smallest that holds the size, else the largest.
    std::vector<uint8_t> take(size_t size);
    // The kept buffer take(size) would choose, empty (its capacity kept, nothing written), for a
    // caller that appends its bytes; an empty buffer without storage when none is kept.
    std::vector<uint8_t> takeEmpty(size_t size);
    // Keeps the buffer's storage for a later take; beyond the bound (or without storage) it is freed.
    void give(std::vector<uint8_t>&& buffer);
    size_t kept() const;

private:
    const size_t m_MaxBuffers;
    mutable std::mutex m_Lock;
    std::vector<std::vector<uint8_t>> m_Buffers;  // guarded by m_Lock
};

}  // namespace capture
