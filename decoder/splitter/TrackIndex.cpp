/*
 * Moves an atomic cursor over a fixed vector of entries: Step by a count, NextKey and PreviousKey
 * to key entries, and Seek by time with a linear scan.
 */
#include "TrackIndex.h"

#include <algorithm>

namespace UMC {

uint32_t TrackIndex::LargestSample() const {
    uint32_t largest = 0;
    for (const IndexEntry& e : m_entries) largest = std::max(largest, e.size);
    return largest;
}

const IndexEntry* TrackIndex::Current() const {
    const size_t current = m_current.load();
    return current < m_entries.size() ? &m_entries[current] : nullptr;
}

bool TrackIndex::Step(int64_t steps) {
    // Signed arithmetic lets a step below 0 be rejected instead of wrapping.
    const int64_t target = static_cast<int64_t>(m_current.load()) + steps;
    if (target < 0 || target >= static_cast<int64_t>(m_entries.size())) return false;
    m_current.store(static_cast<size_t>(target));
    return true;
}

bool TrackIndex::NextKey() {
    for (size_t i = m_current.load() + 1; i < m_entries.size(); ++i) {
        if (m_entries[i].IsKey()) {
            m_current.store(i);
            return true;
        }
    }
    return false;
}

bool TrackIndex::PreviousKey() {
    // Starts just before the cursor, clamped to the size so that a cursor past the end still
    // searches from the last entry; the test i-- > 0 stops after index 0.
    for (size_t i = std::min(m_current.load(), m_entries.size()); i-- > 0;) {
        if (m_entries[i].IsKey()) {
            m_current.store(i);
            return true;
        }
    }
    return false;
}

bool TrackIndex::Seek(double t) {
    if (m_entries.empty()) return false;
    size_t found = 0;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Time() <= t) found = i;
    m_current.store(found);
    return true;
}

}  // namespace UMC
