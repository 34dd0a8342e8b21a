// For the live providers' tests: the losses a source reports on its streaming thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace livetest {

// Counts the losses a source reports; a test waits (bounded) for the first.
class LossFlag {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(m_Lock);
            ++m_Count;
            m_Changed.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(m_Lock);
        return m_Changed.wait_for(lock, bound, [&] { return m_Count > 0; });
    }
    int count() {
        std::lock_guard lock(m_Lock);
        return m_Count;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Count = 0;  // guarded by m_Lock
};

}  // namespace livetest
