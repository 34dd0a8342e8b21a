// Measured child processes and a paced pipe writer (see MeasuredProcess.h).
#include "MeasuredProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace bench {
namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// A field of the child's /proc status in kB (VmHWM, RssAnon); -1 once it ended.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Reads the child's peak every few milliseconds until stopped; the last reading before the child
// ended is its peak (to within the growth of its last few milliseconds). wait4's ru_maxrss cannot
// serve: a child started by vfork or fork carries this program's peak over its exec, and this
// program holds the whole tape. Once a second it also notes the child's anonymous memory, and four
// times a second its CPU by thread (the threads' figures are gone once the child has ended).
class PeakWatcher {
public:
    PeakWatcher(pid_t pid, std::chrono::milliseconds steadyFrom, std::chrono::milliseconds steadyUntil)
        : m_Thread([this, pid, steadyFrom, steadyUntil] {
              using namespace std::chrono;
              const auto start = steady_clock::now();
              auto nextSample = start;
              auto nextCpu = start + steadyFrom;
              const auto lastCpu =
                  steadyUntil == milliseconds::max() ? steady_clock::time_point::max() : start + steadyUntil;
              while (!m_Stop.load()) {
                  const long kb = statusKb(pid, "VmHWM");
                  if (kb > m_PeakKb.load()) m_PeakKb = kb;
                  const auto now = steady_clock::now();
                  const double at = duration<double>(now - start).count();
                  if (now >= nextSample) {
                      const long anon = statusKb(pid, "RssAnon");
                      if (anon >= 0) m_Trace.push_back({at, anon});
                      nextSample += std::chrono::seconds(1);
                  }
                  if (now >= nextCpu && now <= lastCpu) {
                      ProcessCpuSnapshot snapshot;
                      if (readProcessCpu(pid, at, snapshot)) {
                          if (!m_FirstCpu) m_FirstCpu = snapshot;
                          // A thread that ends before the process keeps its last reading.
                          for (auto& [tid, thread] : snapshot.threads) m_LastCpu.threads[tid] = thread;
                          m_LastCpu.atSeconds = snapshot.atSeconds;
                          m_LastCpu.processSeconds = snapshot.processSeconds;
                      }
                      nextCpu = now + milliseconds(250);
                  }
                  std::this_thread::sleep_for(milliseconds(2));
              }
          }) {}
    ~PeakWatcher() { stop(); }
    long stop() {
        m_Stop = true;
        if (m_Thread.joinable()) m_Thread.join();
        return m_PeakKb.load();
    }
    // After stop.
    std::vector<MemorySample> trace() const { return m_Trace; }
    SteadyCpu steady() const { return m_FirstCpu ? steadyCpuBetween(*m_FirstCpu, m_LastCpu) : SteadyCpu{}; }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<long> m_PeakKb{0};
    std::vector<MemorySample> m_Trace;             // the watching thread's until stop
    std::optional<ProcessCpuSnapshot> m_FirstCpu;  // likewise
    ProcessCpuSnapshot m_LastCpu;  // likewise: the last reading, with every thread seen since the first
    std::thread m_Thread;
};

}  // namespace

MeasuredRun runMeasured(const std::vector<std::string>& argv, const std::string& outputPath,
                        const InputFeeder& feed, std::chrono::milliseconds bound,
                        std::chrono::milliseconds steadyFrom, std::chrono::milliseconds steadyUntil) {
    MeasuredRun run;
    if (argv.empty()) return run;
    int input[2] = {-1, -1};
    if (feed && pipe2(input, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (feed) close(input[0]);
    if (spawned != 0) {
        if (feed) close(input[1]);
        return run;
    }
    PeakWatcher peak(pid, steadyFrom, steadyUntil);
    if (feed) {
        // A reader that ends early must not end this program with SIGPIPE.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        const double before = threadCpuSeconds();
        feed(input[1]);
        run.feederSeconds = threadCpuSeconds() - before;
        close(input[1]);
        sigaction(SIGPIPE, &previous, nullptr);
    }

    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    rusage usage{};
    for (;;) {
        // Wait for the end without reaping, so the last reading of the peak comes from a live child.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            run.peakKb = peak.stop();
            wait4(pid, &status, 0, &usage);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            run.peakKb = peak.stop();  // its last readings from the live child
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.anonTrace = peak.trace();
    run.steady = peak.steady();
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.userSeconds = seconds(usage.ru_utime);
    run.systemSeconds = seconds(usage.ru_stime);
    return run;
}

bool writePaced(int fd, const std::vector<char>& bytes, size_t block, double bytesPerSecond) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t done = 0; done < bytes.size();) {
        const auto due =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(done) / bytesPerSecond));
        std::this_thread::sleep_until(due);
        const size_t end = std::min(bytes.size(), done + block);
        while (done < end) {
            const ssize_t n = write(fd, bytes.data() + done, end - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
    }
    return true;
}

}  // namespace bench
