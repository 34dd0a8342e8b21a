// Counting semaphore; timed acquires use the steady clock.
#include "Semaphore.h"

#include <algorithm>
#include <chrono>

#include "Event.h"

namespace plat {

// A negative maximum becomes 0, and the initial count is clamped into 0 to maximum.
Semaphore::Semaphore(int64_t initial, int64_t maximum)
    : m_Count(std::clamp<int64_t>(initial, 0, std::max<int64_t>(maximum, 0))),
      m_Max(std::max<int64_t>(maximum, 0)) {}

void Semaphore::release(int64_t count) {
    if (count <= 0) return;
    std::lock_guard lock(m_Mutex);  // notified under the lock: a woken waiter may destroy us
    // Compares with the room left instead of adding, so a huge count cannot overflow. With maximum
    // 5 and count 3, release(4) gives 5.
    m_Count = count > m_Max - m_Count ? m_Max : m_Count + count;
    m_Cond.notify_all();
}

bool Semaphore::acquire(uint32_t ms) {
    std::unique_lock lock(m_Mutex);
    // The predicate sends a waiter back to wait after a spurious wake, or when another waiter took
    // the count first.
    const auto available = [&] { return m_Count > 0; };
    if (ms == WAIT_FOREVER) {
        m_Cond.wait(lock, available);
    } else if (!m_Cond.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                                  available)) {
        // Timed out with the count still 0.
        return false;
    }
    --m_Count;
    return true;
}

void Semaphore::reset() {
    std::lock_guard lock(m_Mutex);
    m_Count = 0;
}

int64_t Semaphore::count() const {
    std::lock_guard lock(m_Mutex);
    return m_Count;
}

}  // namespace plat
