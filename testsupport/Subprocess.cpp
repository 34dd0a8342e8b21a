// Runs a program with a time bound (see Subprocess.h).
#include "Subprocess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// How often the run delays of the program's threads are read while it runs.
constexpr int kRunDelaySampleMs = 50;
// How often a program whose outputs are closed is asked whether it has ended.
constexpr int kEndWaitSliceMs = 5;

// The run delay (ns spent runnable but not running) of each thread of a process, by thread id, as
// /proc/PID/task/TID/schedstat's second field tells it; updated in `delays` for the threads seen now.
void sampleRunDelays(pid_t pid, std::map<std::string, int64_t>& delays) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        int64_t running = 0, waiting = 0;
        if (stat >> running >> waiting) delays[task.path().filename().string()] = waiting;
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         const ProcessOptions& options) {
    ProcessResult result;
    int out[2];
    int err[2] = {-1, -1};
    if (argv.empty() || pipe(out) != 0) return result;
    if (options.keepErrors && pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (options.keepErrors) {
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, err[0]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program starts with SIGPIPE at its default, as from a shell, whatever this process does
    // with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const auto started = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (options.keepErrors) close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        if (options.keepErrors) close(err[0]);
        return result;
    }

    // Read until the program closes its outputs or the bound passes.
    const auto deadline = started + bound;
    bool timedOut = false;
    bool signalled = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.output, &result.errors};
    const nfds_t count = options.keepErrors ? 2 : 1;
    std::map<std::string, int64_t> runDelays;
    auto nextSample = std::chrono::steady_clock::now();
    for (nfds_t open = count; open > 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= nextSample) {
            sampleRunDelays(pid, runDelays);
            nextSample = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunDelaySampleMs);
        }
        const int waitMs = static_cast<int>(std::min<int64_t>(left.count(), kRunDelaySampleMs));
        if (poll(fds, count, waitMs) <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll skips it from now on
                --open;
                continue;
            }
            into[i]->append(buffer, static_cast<size_t>(n));
        }
        if (fds[0].fd >= 0 && options.closeOutputWhen && options.closeOutputWhen(result.output)) {
            close(fds[0].fd);
            fds[0].fd = -1;
            --open;
        }
        if (!signalled && options.signalWhen && options.signalWhen(result.output)) {
            if (options.atSignal) options.atSignal();
            if (options.signal != 0) kill(pid, options.signal);
            if (options.signal != 0 && options.repeatAfter) {
                std::this_thread::sleep_for(*options.repeatAfter);  // the gap between the two signals
                kill(pid, options.signal);
            }
            signalled = true;
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    // The outputs may close before the program ends (closed by closeOutputWhen, or by the program
    // itself): the bound holds until it has ended.
    int status = 0;
    bool ended = false;
    while (!timedOut) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            ended = true;
            break;
        }
        if (waited < 0) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        if (now >= nextSample) {
            sampleRunDelays(pid, runDelays);
            nextSample = now + std::chrono::milliseconds(kRunDelaySampleMs);
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(kEndWaitSliceMs)));
    }
    if (timedOut) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    result.ran = std::chrono::steady_clock::now() - started;
    if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    for (const auto& [thread, delay] : runDelays) {
        result.waitedForProcessor += std::chrono::nanoseconds(delay);
        result.longestThreadWait = std::max(result.longestThreadWait, std::chrono::nanoseconds(delay));
    }
    return result;
}

std::string shellOutput(const std::string& command, std::chrono::milliseconds bound) {
    return runProcess({"/bin/sh", "-c", command}, bound).output;
}

}  // namespace testsupport
