// Read-only view of a capture ring. Positions are byte offsets; a span from `from` to `to` with
// `to` before `from` wraps: from `from` to the ring's end, then from 0 to `to`. Equal positions
// mean no bytes. The device's sink may write over the ring's bytes at any time (RingMemory.h):
// they are read only through the ring memory's loads, and a block is read from a caller-given
// copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "RingMemory.h"

namespace capture {

struct RingView {
    const uint8_t* base = nullptr;
    uint32_t size = 0;

    bool valid() const { return base != nullptr && size != 0; }

    // Bytes from `from` up to `to`, wrapping.
    uint32_t distance(uint32_t from, uint32_t to) const { return to >= from ? to - from : size - from + to; }
    // Position n bytes after pos, wrapping.
    uint32_t advance(uint32_t pos, uint32_t n) const {
        uint64_t p = uint64_t(pos) + n;
        return static_cast<uint32_t>(size ? p % size : 0);
    }
    uint8_t at(uint32_t pos) const { return ringmemory::loadByte(base + pos % size); }

    // Copies n bytes starting at pos (wrapping) into dest. n must not exceed the ring size.
    void copy(uint32_t pos, uint32_t n, uint8_t* dest) const {
        pos %= size;
        const uint32_t first = n <= size - pos ? n : size - pos;
        ringmemory::load(dest, base + pos, first);
        if (first < n) ringmemory::load(dest + first, base, n - first);
    }

    // n contiguous bytes at pos, copied into scratch (which holds at least n bytes); valid until
    // scratch is used again.
    std::span<const uint8_t> block(uint32_t pos, uint32_t n, uint8_t* scratch) const {
        copy(pos, n, scratch);
        return {scratch, n};
    }
};

}  // namespace capture
