// The bound on a run's clean end (see ClosingBound.h).
#include "ClosingBound.h"

#include <unistd.h>

#include <cstdio>

namespace capturerun {

ClosingBound::ClosingBound(std::chrono::seconds bound, std::string what, int exitCode) {
    m_Thread = std::thread([this, bound, what = std::move(what), exitCode] {
        std::unique_lock lock(m_Lock);
        // The predicate covers spurious wakes and a disarm that lands before the wait begins; true
        // means disarmed in time.
        if (m_Done.wait_for(lock, bound, [this] { return m_Disarmed; })) return;
        std::fprintf(stderr, "capture-run: %s did not end within %lld s; exiting without it\n", what.c_str(),
                     static_cast<long long>(bound.count()));
        std::fflush(stderr);
        // _exit skips destructors and stdio flushing, so a hung close elsewhere cannot hold the
        // exit; hence the flush above.
        _exit(exitCode);
    });
}

ClosingBound::~ClosingBound() {
    {
        std::lock_guard lock(m_Lock);
        m_Disarmed = true;
    }
    m_Done.notify_all();
    m_Thread.join();
}

}  // namespace capturerun
