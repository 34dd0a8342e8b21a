// A periodic, auto-resetting timer: each wait returns at the next tick; ticks that pass while
// nobody waits collapse into one. wake() releases one wait early, so a thread that waits on the
// timer can always be stopped. A timer may follow a sound output: it then ticks when the output has
// taken a block, so that a writer who feeds the output wakes when there is room, and not in between.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "AudioExport.h"
#include "AudioOutput.h"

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
    // Ticks follow `output` from now on (null: the clock alone). The output has one such listener:
    // following it takes the place of any other. A timer that cannot follow an output keeps to its
    // clock.
    virtual void follow(const std::shared_ptr<AudioOutput>& output) { (void)output; }
    // How many periods the last Tick stood for: more than one when ticks collapsed, or when the
    // followed output took a block of several periods.
    virtual uint32_t tickPeriods() const { return 1; }
};

// Ticks from the steady clock. Following an output, a block the output takes at least one period
// after the last tick is the next tick (a device that takes small blocks wakes the waiter no more
// often than the period); while the output takes none (closed, stalled, gone) the clock ticks one
// output block (or one more period, when that is longer) after the period, so a waiter still wakes.
class PLAT_AUDIO_API SteadyPeriodicTimer : public PeriodicTimer {
public:
    ~SteadyPeriodicTimer() override;
    bool set(uint32_t firstDueMs, uint32_t periodMs) override;
    void cancel() override;
    WaitResult wait() override;
    void wake() override;
    // Call from the thread that owns the timer, as set(), never from a waiter.
    void follow(const std::shared_ptr<AudioOutput>& output) override;
    uint32_t tickPeriods() const override;

private:
    using Clock = std::chrono::steady_clock;
    void blockPlayed();                                        // the output's device thread
    WaitResult tick(Clock::time_point next, int64_t periods);  // under m_Mutex

    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Set = false;        // guarded by m_Mutex
    bool m_Woken = false;      // guarded by m_Mutex
    bool m_Following = false;  // guarded by m_Mutex
    bool m_BlockDue = false;   // the followed output took a block since m_Next; guarded by m_Mutex
    Clock::time_point m_Next;  // guarded by m_Mutex
    std::chrono::milliseconds m_Period{0};  // guarded by m_Mutex
    uint32_t m_TickPeriods = 1;             // guarded by m_Mutex
    std::weak_ptr<AudioOutput> m_Output;    // the owner's thread only
};

}  // namespace plat
