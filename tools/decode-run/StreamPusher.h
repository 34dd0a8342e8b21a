// Hands the portions of a stream to the library on their schedule: the portion of slot k is due
// k x 200 ms / speed after the start, so speed 1 pushes at the stream's real rate, 2 at twice
// that, and 0 pushes every portion at once. The time comes from the injectable clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Clock.h"
#include "StreamPortions.h"

namespace decoderun {

class StreamPusher {
public:
    using Push = std::function<void(const Portion&)>;

    StreamPusher(std::vector<Portion> portions, double speed, const plat::Clock& clock);

    // The schedule counts from now.
    void start();
    // Pushes, in order, every portion that is due by now.
    void pushDue(const Push& push);
    bool finished() const { return m_Next == m_Portions.size(); }
    // Nanoseconds until the next portion is due (0 when it is due now); nothing when all are pushed.
    std::optional<int64_t> nextDueInNs() const;
    // When the last push so far was made (clock nanoseconds); nothing before the first.
    std::optional<int64_t> lastPushNs() const { return m_LastPushNs; }

private:
    int64_t dueNs(const Portion& portion) const;

    const std::vector<Portion> m_Portions;
    const double m_Speed;
    const plat::Clock& m_Clock;
    int64_t m_StartNs = 0;
    size_t m_Next = 0;
    std::optional<int64_t> m_LastPushNs;
};

}  // namespace decoderun
