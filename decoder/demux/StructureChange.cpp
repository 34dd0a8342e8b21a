/*
 * Keeps, under a lock, the reader position where the changed structure's data begins; Start
 * reports kUnknownStart until Mark sets the event, and Clear resets both.
 */
#include "StructureChange.h"

namespace UMC {

void StructureChange::Mark(uint64_t start) {
    std::lock_guard lock(m_Lock);
    if (m_Marked.isSet()) return;
    m_uStart = start;
    m_Marked.set();
}

uint64_t StructureChange::Start() const {
    std::lock_guard lock(m_Lock);
    return m_Marked.isSet() ? m_uStart : kUnknownStart;
}

void StructureChange::Clear() {
    std::lock_guard lock(m_Lock);
    m_Marked.reset();
    m_uStart = kUnknownStart;
}

}  // namespace UMC
