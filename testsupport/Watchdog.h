// Ends a threaded test that hangs: aborts the process when not disarmed within the bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound) {
        m_Thread = std::thread([this, bound] {
            std::unique_lock lock(m_Mutex);
            // The predicate form returns false only when the bound elapsed with m_Done still
            // false, so a spurious wakeup cannot cause an early abort.
            if (!m_Cond.wait_for(lock, bound, [this] { return m_Done; })) {
                std::fprintf(stderr, "watchdog: test still running after %lld s\n",
                             static_cast<long long>(bound.count()));
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(m_Mutex);
            // m_Done is set under the lock before the notify, so the waiting thread cannot miss
            // it; join then waits for that thread to return.
            m_Done = true;
        }
        m_Cond.notify_all();
        m_Thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Done = false;  // guarded by m_Mutex
    // Declared after the mutex, condition and flag, so they exist before the thread's lambda first
    // uses them.
    std::thread m_Thread;
};

}  // namespace testsupport
