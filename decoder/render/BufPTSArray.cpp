// The sound render's table of byte positions and presentation times.
#include "BufPTSArray.h"

#include <new>

namespace UMC {

Status BufPTSArray::Init(double secondsPerByte) {
    std::lock_guard lock(m_Lock);
    m_Entries.clear();
    m_dNorm = secondsPerByte;
    return UMC_OK;
}

void BufPTSArray::SetNorm(double secondsPerByte) {
    std::lock_guard lock(m_Lock);
    m_dNorm = secondsPerByte;
}

Status BufPTSArray::Add(uint32_t position, uint32_t length, double time) {
    std::lock_guard lock(m_Lock);
    size_t i = 0;
    while (i < m_Entries.size() && m_Entries[i].uiPos < position) ++i;
    // Repeating a position with the same time only resizes that entry. The same position with
    // another time inserts a new entry before the old one, and Normalize then trims the old one.
    if (i < m_Entries.size() && m_Entries[i].uiPos == position && m_Entries[i].dPts == time) {
        m_Entries[i].uiLen = length;
    } else {
        try {
            m_Entries.insert(m_Entries.begin() + static_cast<std::ptrdiff_t>(i), {time, position, length});
        } catch (const std::bad_alloc&) {
            return UMC_ERR_ALLOC;
        }
    }
    Normalize();
    return UMC_OK;
}

void BufPTSArray::Normalize() {
    size_t i = 1;
    while (i < m_Entries.size()) {
        const sPtsEntry& prev = m_Entries[i - 1];
        // Widened to 64 bits so that position plus length cannot wrap.
        const uint64_t prevEnd = static_cast<uint64_t>(prev.uiPos) + prev.uiLen;
        sPtsEntry& e = m_Entries[i];
        if (e.uiPos >= prevEnd) {
            ++i;
            continue;
        }
        if (static_cast<uint64_t>(e.uiPos) + e.uiLen <= prevEnd) {
            // The previous entry covers this one wholly, so it is dropped and the same index is
            // checked again.
            m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Partial overlap: the entry's head is cut at prevEnd and its time moves on by those
        // bytes. For example, prev at 0 with 100 bytes and e at 60 with 100 bytes leave e at 100
        // with 60 bytes and time plus 40 x norm.
        const uint32_t moved = static_cast<uint32_t>(prevEnd - e.uiPos);
        e.uiPos += moved;
        e.dPts += moved * m_dNorm;
        e.uiLen -= moved;
        ++i;
    }
}

double BufPTSArray::GetTime(uint32_t position) const {
    std::lock_guard lock(m_Lock);
    if (m_Entries.empty()) return -1.0;
    size_t i = 0;
    while (i + 1 < m_Entries.size() && m_Entries[i + 1].uiPos <= position) ++i;
    const sPtsEntry& e = m_Entries[i];
    const bool inside = position >= e.uiPos && position - e.uiPos < e.uiLen;
    // While the norm is unset (1.0), no per-byte offset is added.
    if (m_dNorm != 1.0 && inside) return e.dPts + (position - e.uiPos) * m_dNorm;
    return e.dPts;
}

std::vector<BufPTSArray::sPtsEntry> BufPTSArray::Entries() const {
    std::lock_guard lock(m_Lock);
    return m_Entries;
}

}  // namespace UMC
