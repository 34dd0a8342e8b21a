// A wait for state that the code under test announces to no one: a count behind its lock, a thread
// parked inside one of its waits, a flag it sets as its thread ends. The condition is asked again
// after a pause that grows to a millisecond, so the waiting thread leaves the processor to the
// threads it waits for, until the condition holds or the bound passes. Where the code gives news
// of the change (its own events, a fake clock's reads, Progress.h), wait for that news instead.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds kAwaitStateBound{30};

// True once condition() holds; false when it still did not after `bound`.
template <class Condition>
bool AwaitState(Condition condition, std::chrono::milliseconds bound = kAwaitStateBound) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + bound;
    std::chrono::microseconds pause{20};
    while (!condition()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
