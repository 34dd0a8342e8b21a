/*
 * Keeps check points sorted by byte position, each holding the time jump found there. Adjust
 * corrects each time read in order and records a new check point when the corrected time leaves
 * the window around the previous one. Later calls to Correct then subtract every jump at or before
 * a position.
 */
#include "CheckPoints.h"

#include <algorithm>

#include "StreamParser.h"

namespace UMC {

void CheckPoints::Reset(StreamParser* parser) {
    m_pParser = parser;
    m_dLastTime = -1.0;
    m_Entries.clear();
}

void CheckPoints::Add(uint64_t position, double jump) {
    // upper_bound places the new entry after any entry at the same position, so duplicates stay in
    // insertion order.
    const auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), position,
                                     [](uint64_t p, const Entry& e) { return p < e.position; });
    m_Entries.insert(at, {position, jump});
}

double CheckPoints::Correct(uint64_t position, double time) const {
    for (const Entry& e : m_Entries) {
        if (e.position > position) break;
        time -= e.jump;
    }
    return time;
}

double CheckPoints::Adjust(uint64_t position, double time) {
    time = Correct(position, time);
    if (m_dLastTime >= 0 && (time < m_dLastTime - kMaxBackward || time > m_dLastTime + kMaxForward)) {
        const double jump = time - m_dLastTime;
        Add(position, jump);
        // The returned time now equals the previous one. For example, with a previous time of 5.0
        // and a read of 20.0, 20 is more than 15, so a jump of 15 is recorded and 5.0 is returned.
        time -= jump;
    }
    m_dLastTime = time;
    return time;
}

Status CheckPoints::ReadTime(uint64_t limit, double& time, uint64_t& position) const {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    StreamPacket packet;
    const Status status = m_pParser->GetSystemTime(packet, limit);
    // The parser moves past the packet; a failed move at the end still gave a time.
    if (packet.dPTS < 0) return status == UMC_OK ? UMC_ERR_FAILED : status;
    position = packet.uiAbsPos;
    time = packet.dPTS;
    return UMC_OK;
}

}  // namespace UMC
