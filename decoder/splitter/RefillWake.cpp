/*
 * One waiting producer and the consumers' take reports meet through a mutex-guarded flag and
 * condition variable: Taken sets the flag only for the waited-on queue when drained, or for any
 * take under kAnyQueue; Wake sets it always.
 */
#include "RefillWake.h"

#include <chrono>

namespace UMC {

bool RefillWake::WaitUntilDrained(int32_t queue, const std::function<bool()>& drained, uint32_t ms) {
    std::unique_lock lock(m_Lock);
    if (m_Woken || drained()) {
        m_Woken = false;
        return true;
    }
    m_Waiting = true;
    m_Queue = queue;
    const bool woken = m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Woken; });
    m_Waiting = false;
    // Cleared here so that this wake does not also end the next wait.
    m_Woken = false;
    return woken;
}

void RefillWake::Taken(int32_t queue, bool drained) {
    {
        std::lock_guard lock(m_Lock);
        if (!m_Waiting || !(m_Queue == kAnyQueue || (m_Queue == queue && drained))) return;
        m_Woken = true;
    }
    // Outside the lock: the woken producer need not wait for it.
    m_Cond.notify_one();
}

void RefillWake::Wake() {
    {
        std::lock_guard lock(m_Lock);
        m_Woken = true;
    }
    m_Cond.notify_one();
}

}  // namespace UMC
