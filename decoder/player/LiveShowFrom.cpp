/*
 * Decides, sample by sample, whether a live start still drops it; once Drops returns false,
 * dropping stays off for good.
 */
#include "LiveShowFrom.h"

namespace player {

bool LiveShowFrom::Drops(double time) {
    if (!m_Dropping) return false;
    if (time < 0.0) {
        m_Dropping = m_DroppedTimed;
        return m_DroppedTimed;
    }
    if (time >= m_ShowFrom || m_ShowFrom - time > kMostAheadSeconds) {
        m_Dropping = false;
        return false;
    }
    m_DroppedTimed = true;
    return true;
}

}  // namespace player
