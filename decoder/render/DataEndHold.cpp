// Where the sound ring holds timed data, and the time the clock holds at in between.
#include "DataEndHold.h"

namespace UMC {

void DataEndHold::Written(uint64_t start, uint64_t end, double endTime, uint64_t generation) {
    std::lock_guard lock(m_Lock);
    if (!m_bWritten || generation != m_uiGeneration) {
        m_bWritten = true;
        m_uiGeneration = generation;
        m_Run = {start, end, endTime};
        m_Before.reset();
        return;
    }
    if (start != m_Run.end) {
        m_Before = m_Run;
        m_Run.start = start;
    }
    m_Run.end = end;
    m_Run.endTime = endTime;
}

std::optional<double> DataEndHold::HeldTime(uint64_t played, uint64_t generation) const {
    std::lock_guard lock(m_Lock);
    if (!m_bWritten || generation != m_uiGeneration) return std::nullopt;
    if (played >= m_Run.end) return m_Run.endTime;
    if (m_Before && played >= m_Before->end && played < m_Run.start) return m_Before->endTime;
    return std::nullopt;
}

}  // namespace UMC
