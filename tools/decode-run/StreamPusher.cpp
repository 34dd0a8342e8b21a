/*
 * Releases portions in order against the clock: start records the origin, pushDue pushes every
 * portion whose due time has passed and notes when, and nextDueInNs tells the caller how long it
 * may sleep.
 */
#include "StreamPusher.h"

#include <algorithm>

namespace decoderun {

StreamPusher::StreamPusher(std::vector<Portion> portions, double speed, const plat::Clock& clock)
    : m_Portions(std::move(portions)), m_Speed(speed), m_Clock(clock) {}

void StreamPusher::start() { m_StartNs = m_Clock.nanoseconds(); }

int64_t StreamPusher::dueNs(const Portion& portion) const {
    // A speed of zero or less makes every portion due at the start.
    if (m_Speed <= 0) return m_StartNs;
    return m_StartNs +
           static_cast<int64_t>(static_cast<double>(portion.slot) * kPortionSeconds / m_Speed * 1e9);
}

void StreamPusher::pushDue(const Push& push) {
    while (!finished() && dueNs(m_Portions[m_Next]) <= m_Clock.nanoseconds()) {
        push(m_Portions[m_Next++]);
        m_LastPushNs = m_Clock.nanoseconds();
    }
}

std::optional<int64_t> StreamPusher::nextDueInNs() const {
    if (finished()) return std::nullopt;
    return std::max<int64_t>(0, dueNs(m_Portions[m_Next]) - m_Clock.nanoseconds());
}

}  // namespace decoderun
