/*
 * Lets any thread hand a call to the UI thread. post appends the call under the mutex and then
 * adds 1 to an eventfd counter. The notifier sees the descriptor readable on the UI thread and
 * calls runQueued, which drains the counter and runs the queued calls.
 */
#include "UiThreadCaller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace app {

UiThreadCaller::UiThreadCaller() : m_WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_WakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    m_Notifier = std::make_unique<QSocketNotifier>(m_WakeFd, QSocketNotifier::Read);
    QObject::connect(m_Notifier.get(), &QSocketNotifier::activated, [this] { runQueued(); });
}

UiThreadCaller::~UiThreadCaller() {
    // The notifier goes before the descriptor closes, so it never watches a closed descriptor.
    m_Notifier.reset();
    close(m_WakeFd);
}

void UiThreadCaller::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(std::move(call));
    }
    const uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 unread wakes; a full counter still leaves it readable.
    [[maybe_unused]] const ssize_t written = write(m_WakeFd, &one, sizeof one);
}

void UiThreadCaller::runQueued() {
    uint64_t wakes = 0;
    // The counter is read before the swap. A post that lands afterwards writes again and wakes the
    // thread again, so no call is stranded.
    [[maybe_unused]] const ssize_t read = ::read(m_WakeFd, &wakes, sizeof wakes);
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(m_Mutex);
        calls.swap(m_Calls);
    }
    // Calls run outside the lock, so a call may post another without deadlock.
    for (auto& call : calls) call();
}

}  // namespace app
