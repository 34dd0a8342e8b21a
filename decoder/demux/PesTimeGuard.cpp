/*
 * Admit believes a PTS within kLeapSeconds of the last believed time or of a pending leap, and
 * parks any other PTS as the pending leap with kTimeUnknown as the result. For example, believed
 * 10 s then 5000 s gives unknown, and 5000.5 s next is believed. Negative times pass through
 * without touching the state.
 */
#include "PesTimeGuard.h"

#include <cmath>

namespace UMC {

double PesTimeGuard::Admit(double pts) {
    if (pts < 0) return pts;
    const auto near = [pts](double other) { return other >= 0 && std::fabs(pts - other) <= kLeapSeconds; };
    if (m_believed < 0 || near(m_believed) || near(m_leap)) {
        m_believed = pts;
        m_leap = kTimeUnknown;
        return pts;
    }
    m_leap = pts;
    return kTimeUnknown;
}

}  // namespace UMC
