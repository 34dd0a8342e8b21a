// Worker threads with a stop event and a bounded stop; a thread that outlives the bound is
// detached and logged, never cancelled. Priorities are nice values, best effort.
#include "WorkerThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "Log.h"
#include "SentMessageHook.h"

namespace plat {

namespace detail {
std::atomic<size_t (*)()> g_DispatchSent{nullptr};
}

namespace {

// How often a stopping owner looks at the messages sent to its ports.
constexpr auto DISPATCH_SLICE = std::chrono::milliseconds(5);

struct NiceValue {
    ThreadPriority priority;
    int nice;
};
// Never a real-time policy: a busy worker under SCHED_FIFO could starve a small machine.
constexpr NiceValue NICE_VALUES[] = {
    {ThreadPriority::Lowest, 10},
    {ThreadPriority::Normal, 0},
    {ThreadPriority::TimeCritical, -10},
};

}  // namespace

struct WorkerThread::Shared {
    Shared(std::string n, Body b, ThreadPriority p) : name(std::move(n)), body(std::move(b)), priority(p) {}

    const std::string name;
    const Body body;
    const ThreadPriority priority;
    Event stopEvent;
    std::thread thread;  // used by the owner only
    mutable std::mutex mutex;
    std::condition_variable doneCond;
    bool started = false;   // guarded by mutex
    bool finished = false;  // guarded by mutex
};

void setCurrentThreadPriority(ThreadPriority priority) {
    for (const auto& row : NICE_VALUES) {
        if (row.priority == priority) {
            // Raising priority needs a privilege; without it the call fails and we carry on.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), row.nice);
            return;
        }
    }
}

WorkerThread::WorkerThread(std::string name, Body body, ThreadPriority priority)
    : m_Shared(std::make_shared<Shared>(std::move(name), std::move(body), priority)) {}

WorkerThread::WorkerThread(std::shared_ptr<Shared> shared) : m_Shared(std::move(shared)), m_Alias(true) {}

WorkerThread::~WorkerThread() {
    if (!m_Alias) stop();
}

void setCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void WorkerThread::run(std::shared_ptr<Shared> shared) {
    setCurrentThreadName(shared->name);
    setCurrentThreadPriority(shared->priority);
    {
        WorkerThread self(shared);
        try {
            if (shared->body) shared->body(self);
        } catch (const std::exception& e) {
            log(LogLevel::Error, "thread", "%s: body ended with an exception: %s", shared->name.c_str(),
                e.what());
        } catch (...) {
            log(LogLevel::Error, "thread", "%s: body ended with an exception", shared->name.c_str());
        }
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
    }
    shared->doneCond.notify_all();
}

bool WorkerThread::start() {
    if (m_Alias) return false;
    Shared& s = *m_Shared;
    if (s.thread.joinable()) {
        if (running()) return false;
        s.thread.join();
    }
    s.stopEvent.reset();
    {
        std::lock_guard lock(s.mutex);
        s.started = true;
        s.finished = false;
    }
    try {
        s.thread = std::thread(&WorkerThread::run, m_Shared);
    } catch (const std::system_error& e) {
        log(LogLevel::Error, "thread", "%s: cannot start: %s", s.name.c_str(), e.what());
        std::lock_guard lock(s.mutex);
        s.started = false;
        return false;
    }
    return true;
}

bool WorkerThread::stop(std::chrono::milliseconds bound) {
    std::shared_ptr<Shared> s = m_Shared;
    s->stopEvent.set();
    if (m_Alias || !s->thread.joinable()) return !m_Alias;
    if (s->thread.get_id() == std::this_thread::get_id()) return false;  // cannot wait for itself

    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(s->mutex);
    while (!s->finished) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        s->doneCond.wait_until(lock, std::min(deadline, now + DISPATCH_SLICE));
        if (s->finished) break;
        // The worker may be blocked sending to a port this thread owns.
        if (auto dispatch = detail::g_DispatchSent.load()) {
            lock.unlock();
            dispatch();
            lock.lock();
        }
    }
    const bool ended = s->finished;
    lock.unlock();

    if (ended) {
        s->thread.join();
        return true;
    }
    s->thread.detach();
    log(LogLevel::Warn, "thread", "%s did not end within %lld ms; left running detached", s->name.c_str(),
        static_cast<long long>(bound.count()));
    // The detached thread keeps the old state; a later start gets a fresh one.
    m_Shared = std::make_shared<Shared>(s->name, s->body, s->priority);
    return false;
}

bool WorkerThread::running() const {
    std::lock_guard lock(m_Shared->mutex);
    return m_Shared->started && !m_Shared->finished;
}

bool WorkerThread::waitForStop(uint32_t ms) { return m_Shared->stopEvent.wait(ms); }

bool WorkerThread::stopRequested() const { return m_Shared->stopEvent.isSet(); }

const std::string& WorkerThread::name() const { return m_Shared->name; }

}  // namespace plat
