/*
 * Takes a non-blocking exclusive flock on a lock file for each program name and keeps the
 * descriptor open for the object's life. acquired() is false only when flock fails with
 * EWOULDBLOCK.
 */
#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace app {

SingleInstanceLock::SingleInstanceLock(const std::string& runtimeDir, const std::string& programName) {
    const std::string path = runtimeDir + "/" + programName + ".lock";
    // O_CLOEXEC stops programs started from this process from inheriting the descriptor, and with
    // it the lock.
    m_Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd < 0) {
        plat::log(plat::LogLevel::Warn, "app", "cannot open the instance lock %s: %s", path.c_str(),
                  std::strerror(errno));
        m_Acquired = true;
        return;
    }
    int result;
    do {
        result = ::flock(m_Fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Any other flock failure counts as acquired, so the program still runs and the failure is
    // only logged.
    m_Acquired = result == 0 || errno != EWOULDBLOCK;
    if (result != 0 && m_Acquired)
        plat::log(plat::LogLevel::Warn, "app", "cannot lock %s: %s", path.c_str(), std::strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (m_Fd >= 0) ::close(m_Fd);
}

std::string SingleInstanceLock::defaultRuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && dir[0] == '/' ? dir : "/tmp";
}

}  // namespace app
