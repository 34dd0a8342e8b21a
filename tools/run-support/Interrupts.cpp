#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace runsupport {
namespace {

std::atomic<bool> g_Interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Set before the handler is installed, read only by it.
const char* g_StillClosing = nullptr;
size_t g_StillClosingLength = 0;

extern "C" void onInterrupt(int) {
    if (!g_Interrupted.exchange(true) || !g_StillClosing) return;
    // write() is async-signal-safe; its result changes nothing.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, g_StillClosing, g_StillClosingLength);
    errno = saved;
}

}  // namespace

void catchInterrupts(RepeatedInterrupt repeated, const char* stillClosing) {
    const bool endsProcess = repeated == RepeatedInterrupt::EndsProcess;
    g_StillClosing = endsProcess ? nullptr : (stillClosing ? stillClosing : "");
    g_StillClosingLength = g_StillClosing ? std::strlen(g_StillClosing) : 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // Calls under way go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART | (endsProcess ? SA_RESETHAND : 0);
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return g_Interrupted.load(); }

}  // namespace runsupport
