// Keeps the polling threads away from a device object that the program's thread is releasing or
// replacing, and serialises AV/C transactions. Every device-object call from any thread goes
// through call(); the guard's lock is taken after the API lock and is never held while a message
// is posted or sent, the preview callback runs or a thread is waited for.
#pragma once

#include <mutex>
#include <type_traits>

#include "IPivrex.h"

namespace capture {

class DeviceGuard {
public:
    // Runs fn(IPIVREX&) under the guard. Returns false (fn not run) when there is no device object.
    template <class Fn>
    bool call(Fn&& fn) {
        std::lock_guard lock(m_Mutex);
        if (!m_Device) return false;
        fn(*m_Device);
        return true;
    }
    // Replaces the device object (may be null) and returns the old one, which the caller releases
    // with release(); no thread is inside a call once this returns.
    IPIVREX* exchange(IPIVREX* device) {
        std::lock_guard lock(m_Mutex);
        IPIVREX* old = m_Device;
        m_Device = device;
        return old;
    }
    // Holds the guard for a sequence of calls (an AV/C transaction with its retries, a graph
    // replacement). The pointer may be null.
    class Scope {
    public:
        explicit Scope(DeviceGuard& g) : m_Lock(g.m_Mutex), m_Device(g.m_Device) {}
        IPIVREX* device() const { return m_Device; }

    private:
        std::unique_lock<std::recursive_mutex> m_Lock;
        IPIVREX* m_Device;
    };
    bool hasDevice() {
        std::lock_guard lock(m_Mutex);
        return m_Device != nullptr;
    }

private:
    std::recursive_mutex m_Mutex;
    IPIVREX* m_Device = nullptr;  // guarded by m_Mutex
};

}  // namespace capture
