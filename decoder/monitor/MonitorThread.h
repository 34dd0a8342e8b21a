// The decoder's monitor thread: runs one round (statistics, play-speed adaptation, level meter)
// about every 100 ms from DecoderCreate to DecoderDestroy. The round runs on this thread; every
// pause is interruptible by the stop, so a stop is seen within one round.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "Clock.h"
#include "WorkerThread.h"

namespace decoder {

class MonitorThread {
public:
    using Round = std::function<void()>;
    static constexpr uint32_t kPeriodMs = 100;
    static constexpr uint32_t kOverrunWaitMs = 30;  // after a round that took the whole period
    static constexpr std::chrono::milliseconds kStopBound{5000};

    // `onStart` runs once on the thread before the first round.
    MonitorThread(const plat::Clock& clock, std::function<void()> onStart, Round round);
    ~MonitorThread();
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    bool Start();
    // True when the thread ended within the bound (else it was detached and logged).
    bool Stop(std::chrono::milliseconds bound = kStopBound);

    // The pause after a round that started `elapsedMs` ago.
    static uint32_t WaitAfterRound(uint32_t elapsedMs);

private:
    void Body(plat::WorkerThread& self);

    const plat::Clock& m_Clock;
    std::function<void()> m_OnStart;
    Round m_Round;
    std::unique_ptr<plat::WorkerThread> m_Thread;
};

}  // namespace decoder
