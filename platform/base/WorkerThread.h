// A worker thread with a stop event and a bounded stop. A thread still running when the bound
// passes is detached and logged, never killed. While the owner waits for the stop it keeps
// handling messages sent to ports it owns, so a worker that is sending to the owner cannot
// deadlock the stop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Event.h"

#include "PlatformExport.h"

namespace plat {

enum class ThreadPriority { Lowest, Normal, TimeCritical };

class PLAT_BASE_API WorkerThread {
public:
    // The body runs once on the new thread; it should return soon after stopRequested() turns
    // true, using waitForStop() for its pauses.
    using Body = std::function<void(WorkerThread& self)>;

    WorkerThread(std::string name, Body body, ThreadPriority priority = ThreadPriority::Normal);
    ~WorkerThread();  // stops with the default bound
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool start();
    // Sets the stop event and waits up to `bound` for the body to return. True when it ended;
    // false when it was detached.
    bool stop(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    bool running() const;

    // For the body: an interruptible pause. True when a stop was requested.
    bool waitForStop(uint32_t ms);
    bool stopRequested() const;
    const std::string& name() const;

private:
    struct Shared;
    // The object the body receives: it lives on the worker's own stack, so it stays valid for the
    // body even after the owner detached the thread and went away.
    explicit WorkerThread(std::shared_ptr<Shared> shared);
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_Shared;
    bool m_Alias = false;  // true for the body's object: it neither starts nor joins
};

// Best effort; failures are ignored. Applies to the calling thread.
PLAT_BASE_API void setCurrentThreadPriority(ThreadPriority priority);
// The calling thread's name as tools show it (its first 15 bytes); best effort.
PLAT_BASE_API void setCurrentThreadName(const std::string& name);

}  // namespace plat
