// The periodic timer on the steady clock.
#include "PeriodicTimer.h"

namespace plat {

bool SteadyPeriodicTimer::set(uint32_t firstDueMs, uint32_t periodMs) {
    if (periodMs == 0) return false;
    std::lock_guard lock(m_Mutex);
    m_Set = true;
    m_Period = std::chrono::milliseconds(periodMs);
    m_Next = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstDueMs);
    m_Cond.notify_all();
    return true;
}

void SteadyPeriodicTimer::cancel() {
    std::lock_guard lock(m_Mutex);
    m_Set = false;
    m_Cond.notify_all();
}

PeriodicTimer::WaitResult SteadyPeriodicTimer::wait() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        if (m_Woken) {
            m_Woken = false;
            return WaitResult::Woken;
        }
        if (!m_Set) return WaitResult::NotSet;
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_Next) {
            // Ticks missed while nobody waited collapse into this one.
            const auto behind = (now - m_Next) / m_Period;
            m_Next += m_Period * (behind + 1);
            return WaitResult::Tick;
        }
        m_Cond.wait_until(lock, m_Next);
    }
}

void SteadyPeriodicTimer::wake() {
    std::lock_guard lock(m_Mutex);
    m_Woken = true;
    m_Cond.notify_all();
}

}  // namespace plat
