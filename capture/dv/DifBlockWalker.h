// Whole DIF blocks of a ring span, read in place: the bytes from a read position up to an end
// position, wrapping at the ring's end. A block that straddles the end is read from a copy of its
// two pieces, so it gives the same result as in a linear buffer.
#pragma once

#include <cstdint>
#include <span>

#include "DifBlock.h"
#include "RingView.h"

namespace capture {

// Room for the copy of one block that straddles the ring's end.
using DifScratch = std::span<uint8_t, fmt::DifBlock::kSize>;

class DifBlockWalker {
public:
    // Positions at or past the ring's size, and rings smaller than a block, give no blocks.
    DifBlockWalker(const RingView& ring, uint32_t read, uint32_t end, DifScratch scratch)
        : m_Ring(ring), m_Read(read), m_Scratch(scratch) {
        if (ring.valid() && ring.size >= fmt::DifBlock::kSize && read < ring.size && end < ring.size)
            m_Bytes = ring.distance(read, end);
    }

    uint32_t bytes() const { return m_Bytes; }
    uint32_t count() const { return m_Bytes / fmt::DifBlock::kSize; }
    // Ring position of block i.
    uint32_t position(uint32_t i) const { return m_Ring.advance(m_Read, i * fmt::DifBlock::kSize); }
    // Block i (< count()); a block read from the copy stays valid until the next call.
    fmt::DifBlock block(uint32_t i) const {
        return fmt::DifBlock(
            m_Ring.block(position(i), fmt::DifBlock::kSize, m_Scratch.data()).first<fmt::DifBlock::kSize>());
    }

private:
    const RingView& m_Ring;
    uint32_t m_Read;
    DifScratch m_Scratch;
    uint32_t m_Bytes = 0;
};

}  // namespace capture
