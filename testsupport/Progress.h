// Steps one thread makes, for another to wait on instead of spinning: the working side calls
// step() after each thing it did (and finish() after the last); the waiting side takes mark()
// before it tries, and when the try finds nothing to do, waitPast(mark) sleeps until a step comes
// after the mark (no step is missed between the mark and the wait).
//
// A step is published with release and read with acquire, so a waiter that sees it also sees what
// the working side did before it. Under ThreadSanitizer the count is relaxed instead: the tool
// would take a release/acquire pair for synchronisation and hide a missing one in the code under
// test; it runs on x86-64, whose loads and stores keep their order without it.
#pragma once

#include <atomic>
#include <cstdint>

namespace testsupport {

namespace detail {
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif
inline constexpr std::memory_order kStepOrder =
    kThreadSanitizer ? std::memory_order_relaxed : std::memory_order_release;
inline constexpr std::memory_order kMarkOrder =
    kThreadSanitizer ? std::memory_order_relaxed : std::memory_order_acquire;
}  // namespace detail

class Progress {
public:
    uint32_t mark() const { return m_Steps.load(detail::kMarkOrder); }
    void step() {
        m_Steps.fetch_add(1, detail::kStepOrder);
        m_Steps.notify_all();
    }
    // The working side is done; in the same count as the steps, so a waiter never misses it.
    void finish() {
        m_Steps.fetch_or(kFinished, detail::kStepOrder);
        m_Steps.notify_all();
    }
    // Whether the working side had finished when the mark was taken.
    static bool finishedAt(uint32_t mark) { return (mark & kFinished) != 0; }
    void waitPast(uint32_t mark) const { m_Steps.wait(mark, detail::kMarkOrder); }

    // Returns once condition() holds, asking again after each step.
    template <class Condition>
    void waitUntil(Condition condition) const {
        for (;;) {
            const uint32_t before = mark();
            if (condition()) return;
            waitPast(before);
        }
    }

    // Calls check() now and after each step, while the working side goes on, and once more after
    // it finished.
    template <class Check>
    void watchUntilFinished(Check check) const {
        for (;;) {
            const uint32_t before = mark();
            check();
            if (finishedAt(before)) return;
            waitPast(before);
        }
    }

    // Calls attempt() until it returns something other than `busy`, waiting for a step between
    // tries; returns that result.
    template <class Busy, class Attempt>
    auto retryWhile(Busy busy, Attempt attempt) const {
        for (;;) {
            const uint32_t before = mark();
            const auto result = attempt();
            if (result != busy) return result;
            waitPast(before);
        }
    }

private:
    static constexpr uint32_t kFinished = 1u << 31;
    std::atomic<uint32_t> m_Steps{0};
};

}  // namespace testsupport
