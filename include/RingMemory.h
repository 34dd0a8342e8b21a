// The bytes of a capture ring, shared by a writer that never waits (the device object's sink)
// and a reader that takes what the published write position covers (the capture thread). A sink
// that laps its reader writes over bytes the reader may be reading at that moment; the reader
// then finds the overrun in the sink's counters and drops what it read. Both sides access the
// bytes as relaxed atomics (whole aligned words where they can), so that overwrite is no data race
// in C++ terms; relaxed loads and stores of words are plain moves on the machines this runs on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ringmemory {

namespace detail {

constexpr size_t WORD = sizeof(uint64_t);
static_assert(std::atomic_ref<uint64_t>::required_alignment <= WORD);

// Bytes up to the first word boundary of the ring side, then whole words, then the rest.
template <class Byte, class Word>
inline void walk(uintptr_t ring, size_t n, Byte&& byte, Word&& word) {
    size_t at = 0;
    while (at < n && (ring + at) % WORD != 0) byte(at++);
    for (; at + WORD <= n; at += WORD) word(at);
    while (at < n) byte(at++);
}

}  // namespace detail

// n bytes of `from` into the ring at `ring` (the sink).
inline void store(uint8_t* ring, const uint8_t* from, size_t n) {
    detail::walk(
        reinterpret_cast<uintptr_t>(ring), n,
        [&](size_t at) { std::atomic_ref<uint8_t>(ring[at]).store(from[at], std::memory_order_relaxed); },
        [&](size_t at) {
            uint64_t word;
            std::memcpy(&word, from + at, detail::WORD);
            std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(ring + at))
                .store(word, std::memory_order_relaxed);
        });
}

// n bytes of the ring at `ring` into `to` (the reader).
inline void load(uint8_t* to, const uint8_t* ring, size_t n) {
    auto* shared = const_cast<uint8_t*>(ring);  // atomic_ref takes a non-const object; it is only read
    detail::walk(
        reinterpret_cast<uintptr_t>(ring), n,
        [&](size_t at) { to[at] = std::atomic_ref<uint8_t>(shared[at]).load(std::memory_order_relaxed); },
        [&](size_t at) {
            const uint64_t word = std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(shared + at))
                                      .load(std::memory_order_relaxed);
            std::memcpy(to + at, &word, detail::WORD);
        });
}

inline uint8_t loadByte(const uint8_t* ring) {
    return std::atomic_ref<uint8_t>(*const_cast<uint8_t*>(ring)).load(std::memory_order_relaxed);
}

}  // namespace ringmemory
