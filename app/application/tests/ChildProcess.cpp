/*
 * Helpers for tests that start programs with posix_spawn, wait for them, stop them, build their
 * environments and find them on PATH. A ChildProcess records its pid only after a successful
 * spawn. waitExit polls waitpid and caches the status, so later waits and stop return at once. The
 * destructor calls stop.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace apptest {

namespace {

// The pointers point into texts, which must outlive the returned list. The trailing null ends the
// list as exec expects.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

// "A=1" gives "A". With no '=' find returns npos, and the whole text is the name.
std::string nameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& outputPath, const std::vector<int>& keepFds) {
    // An empty argv leaves m_Pid at -1, so started() is false and stop does nothing.
    if (argv.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in order, so stderr is duplicated from the output file already opened on
    // stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A descriptor dup2'ed onto itself loses its close-on-exec flag.
    for (int fd : keepFds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    const std::vector<char*> args = pointers(argv);
    const std::vector<char*> env = pointers(environment);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path, such as one from findOnPath. A
    // failed spawn keeps m_Pid at -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) m_Pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds bound) {
    if (m_Status || m_Pid <= 0) return m_Status;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            // For example, exit(3) gives 3, and death by SIGKILL (9) gives 137.
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_Status;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::stop(std::chrono::milliseconds bound) {
    if (m_Status || m_Pid <= 0) return;
    kill(m_Pid, SIGTERM);
    if (waitExit(bound)) return;
    kill(m_Pid, SIGKILL);
    // A further wait after SIGKILL reaps the child and records its status.
    waitExit(std::chrono::seconds(10));
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed) {
    std::vector<std::string> result;
    auto dropped = [&](const std::string& name) {
        for (const std::string& change : changes)
            if (nameOf(change) == name) return true;
        for (const std::string& gone : removed)
            if (gone == name) return true;
        return false;
    };
    // Entries whose names are replaced or removed are skipped, then the changes are appended, so a
    // replaced name does not keep its old value as well.
    for (char** entry = environ; *entry; ++entry)
        if (!dropped(nameOf(*entry))) result.emplace_back(*entry);
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty trailing field, as in "/bin:", be tried too. An empty field stands for
    // the current folder.
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace apptest
