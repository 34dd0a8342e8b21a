// The periodic timer on the steady clock, optionally paced by a sound output's blocks.
#include "PeriodicTimer.h"

#include <algorithm>

namespace plat {

namespace {

// A followed output that takes no block for this long after the period (or for the period, when
// that is longer) is taken for stalled.
constexpr std::chrono::milliseconds kStalledOutput{kOutputBlockMs};

}  // namespace

SteadyPeriodicTimer::~SteadyPeriodicTimer() {
    // The listener names this timer; taking it away waits for a block being played.
    if (auto output = m_Output.lock()) output->onBlockPlayed(nullptr);
}

bool SteadyPeriodicTimer::set(uint32_t firstDueMs, uint32_t periodMs) {
    if (periodMs == 0) return false;
    std::lock_guard lock(m_Mutex);
    m_Set = true;
    m_BlockDue = false;
    m_Period = std::chrono::milliseconds(periodMs);
    m_Next = Clock::now() + std::chrono::milliseconds(firstDueMs);
    m_Cond.notify_all();
    return true;
}

void SteadyPeriodicTimer::cancel() {
    std::lock_guard lock(m_Mutex);
    m_Set = false;
    m_Cond.notify_all();
}

void SteadyPeriodicTimer::follow(const std::shared_ptr<AudioOutput>& output) {
    // Outside m_Mutex: the device thread calls the listener under the output's lock and then
    // takes m_Mutex.
    if (auto previous = m_Output.lock(); previous && previous != output) previous->onBlockPlayed(nullptr);
    m_Output = output;
    if (output) output->onBlockPlayed([this] { blockPlayed(); });
    std::lock_guard lock(m_Mutex);
    m_Following = output != nullptr;
    m_BlockDue = false;
    m_Cond.notify_all();
}

void SteadyPeriodicTimer::blockPlayed() {
    std::lock_guard lock(m_Mutex);
    if (!m_Set || !m_Following || m_BlockDue || Clock::now() < m_Next) return;
    m_BlockDue = true;
    m_Cond.notify_all();
}

uint32_t SteadyPeriodicTimer::tickPeriods() const {
    std::lock_guard lock(m_Mutex);
    return m_TickPeriods;
}

PeriodicTimer::WaitResult SteadyPeriodicTimer::tick(Clock::time_point next, int64_t periods) {
    m_TickPeriods = static_cast<uint32_t>(std::max<int64_t>(1, periods));
    m_Next = next;
    m_BlockDue = false;
    return WaitResult::Tick;
}

PeriodicTimer::WaitResult SteadyPeriodicTimer::wait() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        if (m_Woken) {
            m_Woken = false;
            return WaitResult::Woken;
        }
        if (!m_Set) return WaitResult::NotSet;
        const auto now = Clock::now();
        if (m_Following) {
            const auto stalled = m_Next + std::max<Clock::duration>(m_Period, kStalledOutput);
            if (m_BlockDue || now >= stalled) {
                // The periods since the tick before, rounded: a block of 20 ms taken a little
                // early still stands for two periods of 10 ms.
                const auto since = now - (m_Next - m_Period);
                return tick(now + m_Period, (since + m_Period / 2) / m_Period);
            }
            m_Cond.wait_until(lock, stalled);
            continue;
        }
        if (now >= m_Next) {
            // Ticks missed while nobody waited collapse into this one.
            const auto behind = (now - m_Next) / m_Period;
            return tick(m_Next + m_Period * (behind + 1), behind + 1);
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
