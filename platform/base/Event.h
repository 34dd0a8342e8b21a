// Manual-reset event with pulse; waits use the steady clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "PlatformExport.h"

namespace plat {

constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

class PLAT_BASE_API Event {
public:
    explicit Event(bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals and wakes every waiter; stays signalled until reset.
    void set();
    void reset();
    // Wakes the threads waiting now and leaves the event reset.
    void pulse();
    // True when signalled (or pulsed while waiting) within `ms`.
    bool wait(uint32_t ms = WAIT_FOREVER);
    // wait, and a signal that ends it also resets the event, in one step: the thread that waits
    // for news takes it, and news that comes later sets the event again for its next wait.
    bool waitAndReset(uint32_t ms = WAIT_FOREVER);
    bool isSet() const;

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t ms);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Set;
    uint64_t m_PulseGeneration = 0;
};

}  // namespace plat
