// A periodic, auto-resetting timer: each wait returns at the next tick; ticks that pass while
// nobody waits collapse into one. wake() releases one wait early, so a thread that waits on the
// timer can always be stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "AudioExport.h"

namespace plat {

class PLAT_AUDIO_API PeriodicTimer {
public:
    enum class WaitResult { Tick, Woken, NotSet };

    virtual ~PeriodicTimer() = default;
    // First tick after firstDueMs, then every periodMs (which must be above 0). False when refused.
    virtual bool set(uint32_t firstDueMs, uint32_t periodMs) = 0;
    // Stops the ticks; a waiter is released with NotSet.
    virtual void cancel() = 0;
    virtual WaitResult wait() = 0;
    // The current wait (or the next one) returns Woken.
    virtual void wake() = 0;
};

// Ticks from the steady clock.
class PLAT_AUDIO_API SteadyPeriodicTimer : public PeriodicTimer {
public:
    bool set(uint32_t firstDueMs, uint32_t periodMs) override;
    void cancel() override;
    WaitResult wait() override;
    void wake() override;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Set = false;                            // guarded by m_Mutex
    bool m_Woken = false;                          // guarded by m_Mutex
    std::chrono::steady_clock::time_point m_Next;  // guarded by m_Mutex
    std::chrono::milliseconds m_Period{0};         // guarded by m_Mutex
};

}  // namespace plat
