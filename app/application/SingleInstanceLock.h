// One running instance per program file name: an exclusive flock on
// <runtime dir>/<program file name>.lock, held until the lock object ends (the kernel drops it
// when the process ends in any way). The runtime dir is $XDG_RUNTIME_DIR, else /tmp.
#pragma once

#include <string>

namespace app {

class SingleInstanceLock {
public:
    // Tries to take the lock at once; never waits.
    SingleInstanceLock(const std::string& runtimeDir, const std::string& programName);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False only when another holder has the lock. A lock file that cannot be opened does not stop
    // the program (it is logged): one instance too many is better than none.
    bool acquired() const { return m_Acquired; }

    static std::string defaultRuntimeDir();

private:
    int m_Fd = -1;
    bool m_Acquired = false;
};

}  // namespace app
