// A byte ring that hands out contiguous regions: the producer reserves a region, writes into it in
// place and commits what it wrote; the consumer reads the oldest committed bytes in place and
// releases them in order. When the free bytes at the end of the array are too few, writing goes on
// at its start and the unused tail is skipped, so that neither side ever sees a region split by the
// wrap. Not thread-safe by itself: the sample and linear buffers guard it with their lock, while the
// bytes inside a reserved or committed region are touched outside it by their one owner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KitMemory.h"

namespace UMC {

class ContiguousByteRing {
public:
    struct Region {
        size_t offset = 0;
        size_t size = 0;
    };

    // Storage of `capacity` bytes, empty (the storage already there when it has that size); false
    // when the memory is not there.
    bool Allocate(size_t capacity);
    void Free();
    // Forgets every byte; the storage stays.
    void Clear();

    uint8_t* Base() const { return m_bytes.get(); }
    size_t Capacity() const { return m_capacity; }

    // The largest free contiguous region of at least `minimum` bytes (at least 1), preferring the
    // one that keeps the order of the bytes; size 0 when there is none.
    Region FreeRegion(size_t minimum) const;
    // Makes `size` bytes written at `offset` (the start of the region FreeRegion gave) readable.
    // False when they do not lie in a free region that keeps the order.
    bool Commit(size_t offset, size_t size);

    // The oldest committed bytes that lie together (size 0 when none).
    Region DataRegion() const { return {m_aStart, m_aEnd - m_aStart}; }
    // Releases the first `size` bytes of DataRegion (at most that many).
    void Release(size_t size);
    bool Empty() const { return m_aStart == m_aEnd && m_bEnd == 0; }

private:
    AlignedBytes m_bytes;
    size_t m_capacity = 0;
    // Committed bytes are [m_aStart, m_aEnd) followed, once writing went back to the start, by
    // [0, m_bEnd). m_bActive says the second part exists (it may still be empty).
    size_t m_aStart = 0;
    size_t m_aEnd = 0;
    size_t m_bEnd = 0;
    bool m_bActive = false;
};

}  // namespace UMC
