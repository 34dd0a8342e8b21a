#pragma once
// Hands calls from the libraries' threads to the UI thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace app {

// Made on the UI thread. Other threads queue calls under a plain mutex and wake the UI thread
// through an event descriptor, so no Qt code runs on the libraries' threads.
class UiThreadCaller {
public:
    UiThreadCaller();
    ~UiThreadCaller();
    UiThreadCaller(const UiThreadCaller&) = delete;
    UiThreadCaller& operator=(const UiThreadCaller&) = delete;

    // Any thread: `call` runs on the UI thread, after the calls queued before it. Calls still queued
    // when the caller is destroyed are dropped.
    void post(std::function<void()> call);

private:
    void runQueued();

    int m_WakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_Notifier;
    std::mutex m_Mutex;
    std::deque<std::function<void()>> m_Calls;  // guarded by m_Mutex
};

}  // namespace app
