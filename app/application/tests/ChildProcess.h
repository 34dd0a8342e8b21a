// A program that runs beside a test (a display server, the program under test): started with an
// environment of its own and its output in a file, ended by the test or, at the latest, when the
// object goes (SIGTERM, then SIGKILL after a bound), so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

class ChildProcess {
public:
    // argv[0] is the program's path; stdout and stderr go to outputPath. Descriptors named in
    // keepFds stay open in the child (a pipe it reports on).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& outputPath, const std::vector<int>& keepFds = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_Pid > 0; }
    pid_t pid() const { return m_Pid; }
    // The exit status once it ended within the bound; nothing while it still runs. A program ended
    // by a signal gives 128 + the signal.
    std::optional<int> waitExit(std::chrono::milliseconds bound);
    // SIGTERM, then SIGKILL when it has not ended within the bound.
    void stop(std::chrono::milliseconds bound = std::chrono::seconds(5));

private:
    pid_t m_Pid = -1;
    std::optional<int> m_Status;
};

// The environment of this process with the named variables replaced or added (NAME=value), and
// those named in `removed` left out.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed = {});

// The full path of a program found on PATH; empty when there is none.
std::string findOnPath(const std::string& program);

}  // namespace apptest
