// Guards a track's run of PES times against a damaged time stamp: a PTS that leaps far from the
// track's last believed one is believed only once the track's next PES agrees with it. A damaged
// tape's PTS would otherwise throw the sound clock hours ahead and stall the play-out, while a real
// break in the clock (a new recording on the tape) costs the times of one PES.
#pragma once

#include "MediaData.h"

namespace UMC {

class PesTimeGuard {
public:
    // Leaps up to this far pass at once: reordered pictures and PES packets lost between two.
    static constexpr double kLeapSeconds = 2.0;

    // The time a PES that begins with `pts` is handed out with: `pts`, or kTimeUnknown while a leap
    // is not yet confirmed.
    double Admit(double pts);
    // A seek or a new track: the next time is believed as it comes.
    void Reset() { m_believed = m_leap = kTimeUnknown; }

private:
    double m_believed = kTimeUnknown;  // the last PTS believed
    double m_leap = kTimeUnknown;      // a leap seen once, not yet confirmed
};

}  // namespace UMC
