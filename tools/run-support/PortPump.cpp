/*
 * Dispatches a message port's messages in waits of at most 50 ms, testing done() before each,
 * until it holds or the time-out passes.
 */
#include "PortPump.h"

#include <algorithm>

namespace runsupport {

bool pumpUntil(plat::MessagePort& port, const std::function<bool()>& done,
               std::chrono::milliseconds timeout) {
    constexpr int64_t kSliceMs = 50;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // The 50 ms cap rechecks done() even when no message comes; near the deadline the wait
        // shrinks to what is left.
        port.waitAndDispatch(static_cast<uint32_t>(std::min<int64_t>(left.count(), kSliceMs)));
    }
    return true;
}

}  // namespace runsupport
