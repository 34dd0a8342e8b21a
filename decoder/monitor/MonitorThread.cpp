/*
 * Owns a worker thread that runs the start hook once, then repeats the round and pauses for the
 * rest of each 100 ms period. Repeated Start calls return true while a thread exists, and repeated
 * Stop calls return true once it is gone, because each stop resets the thread.
 */
#include "MonitorThread.h"

namespace decoder {

MonitorThread::MonitorThread(const plat::Clock& clock, std::function<void()> onStart, Round round)
    : m_Clock(clock), m_OnStart(std::move(onStart)), m_Round(std::move(round)) {}

MonitorThread::~MonitorThread() { Stop(); }

bool MonitorThread::Start() {
    if (m_Thread) return true;
    m_Thread = std::make_unique<plat::WorkerThread>("decoder-monitor",
                                                    [this](plat::WorkerThread& self) { Body(self); });
    if (m_Thread->start()) return true;
    m_Thread.reset();
    return false;
}

bool MonitorThread::Stop(std::chrono::milliseconds bound) {
    if (!m_Thread) return true;
    const bool ended = m_Thread->stop(bound);
    m_Thread.reset();
    return ended;
}

uint32_t MonitorThread::WaitAfterRound(uint32_t elapsedMs) {
    // A 40 ms round waits 60 ms and a 150 ms round waits 30 ms, so the pause is never zero.
    return elapsedMs >= kPeriodMs ? kOverrunWaitMs : kPeriodMs - elapsedMs;
}

void MonitorThread::Body(plat::WorkerThread& self) {
    if (m_OnStart) m_OnStart();
    while (!self.stopRequested()) {
        const uint32_t started = m_Clock.milliseconds();
        m_Round();
        // Wrapping subtraction: the 32-bit counter may pass 2^32 within a round.
        if (self.waitForStop(WaitAfterRound(m_Clock.milliseconds() - started))) break;
    }
}

}  // namespace decoder
