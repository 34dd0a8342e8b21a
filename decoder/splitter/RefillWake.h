// A producer held up by a full queue sleeps until its consumer has drained the queue to a low-water
// mark, instead of waking at every item taken: it then refills several items in one wake-up, and
// the takes before that wake no thread.
//
// Threads: one producer waits; any number of consumers report their takes, each for its own queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace UMC {

class RefillWake {
public:
    // The producer waits on no queue in particular: every take wakes it.
    static constexpr int32_t kAnyQueue = -1;

    // Producer, held up by `queue`: returns at once when `drained` is true (asked under the lock
    // that orders it against the consumers' reports, so a take just before the wait is not missed)
    // or a Wake came since the last wait; else waits until the consumer of `queue` reports its
    // queue drained, Wake is called, or `ms` pass. False only when the bound ended the wait.
    bool WaitUntilDrained(int32_t queue, const std::function<bool()>& drained, uint32_t ms);
    // Consumer of `queue`, after each take: `drained` says whether that queue is now at or below
    // its low-water mark.
    void Taken(int32_t queue, bool drained);
    // Ends the current or next wait whatever the queues hold (a stop, a change of tracks).
    void Wake();

private:
    std::mutex m_Lock;
    std::condition_variable m_Cond;
    bool m_Waiting = false;
    int32_t m_Queue = kAnyQueue;
    bool m_Woken = false;
};

}  // namespace UMC
