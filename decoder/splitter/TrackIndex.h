// The index of one track of a file: where each sample lies, how long it is, its times and whether
// it is a key entry (a sample decoding can start at), with a cursor at the entry read next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace UMC {

struct IndexEntry {
    uint64_t offset = 0;  // file offset of the sample's first byte
    uint32_t size = 0;
    double pts = -1.0;      // presentation time, seconds; -1 unknown
    double dts = -1.0;      // decode time, seconds; -1 unknown
    int32_t frameType = 0;  // 1 marks a key entry (an I picture)

    bool IsKey() const { return frameType == 1; }
    // The decode time, or the presentation time when that is unknown.
    double Time() const { return dts < 0 ? pts : dts; }
};

class TrackIndex {
public:
    static constexpr int32_t kKeyFrameType = 1;

    TrackIndex() = default;
    explicit TrackIndex(std::vector<IndexEntry> entries) : m_entries(std::move(entries)) {}
    TrackIndex(TrackIndex&& other) noexcept
        : m_entries(std::move(other.m_entries)), m_current(other.m_current.load()) {}

    const std::vector<IndexEntry>& Entries() const { return m_entries; }
    uint32_t LargestSample() const;

    // The entry read next; null when the cursor stands past either end.
    const IndexEntry* Current() const;
    size_t CurrentIndex() const { return m_current.load(); }
    // Moves by `steps` entries (negative: back); false, and the cursor unchanged, past either end.
    bool Step(int64_t steps);
    // On to the next (forward) or previous key entry, the current one excluded; false when none.
    bool NextKey();
    bool PreviousKey();
    // To the last entry whose time is at or before t (the first entry when t is before them all);
    // false on an empty index.
    bool Seek(double t);

private:
    std::vector<IndexEntry> m_entries;
    // Moved by the track's reading thread; the position may be asked from another thread.
    std::atomic<size_t> m_current{0};
};

}  // namespace UMC
