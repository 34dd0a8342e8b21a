// Manual-reset event with pulse. A pulse wakes exactly the threads waiting when it happens: each
// waiter remembers the pulse generation it started under.
#include "Event.h"

#include <chrono>

namespace plat {

Event::Event(bool initiallySet) : m_Set(initiallySet) {}

// Notifying under the lock lets a woken waiter destroy the event as soon as its wait returns.
void Event::set() {
    std::lock_guard lock(m_Mutex);
    m_Set = true;
    m_Cond.notify_all();
}

void Event::reset() {
    std::lock_guard lock(m_Mutex);
    m_Set = false;
}

void Event::pulse() {
    std::lock_guard lock(m_Mutex);
    m_Set = false;
    ++m_PulseGeneration;
    m_Cond.notify_all();
}

bool Event::wait(uint32_t ms) {
    std::unique_lock lock(m_Mutex);
    return WaitLocked(lock, ms);
}

bool Event::waitAndReset(uint32_t ms) {
    std::unique_lock lock(m_Mutex);
    if (!WaitLocked(lock, ms)) return false;
    m_Set = false;
    return true;
}

bool Event::WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t ms) {
    const uint64_t generation = m_PulseGeneration;
    const auto signalled = [&] { return m_Set || m_PulseGeneration != generation; };
    if (ms == WAIT_FOREVER) {
        m_Cond.wait(lock, signalled);
        return true;
    }
    return m_Cond.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                             signalled);
}

bool Event::isSet() const {
    std::lock_guard lock(m_Mutex);
    return m_Set;
}

}  // namespace plat
