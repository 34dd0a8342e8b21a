// The hot-plug monitor (see HotplugMonitor.h).
#include "HotplugMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "Log.h"

namespace plat::devices {
namespace {

constexpr const char* kLog = "hotplug";
constexpr int IDLE_POLL_MS = 1000;  // the wake-up fd ends a wait at once; this only bounds it

bool contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

HotplugMonitor::HotplugMonitor(UdevApi api, std::chrono::milliseconds settle)
    : m_Api(std::move(api)), m_Settle(settle), m_WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HotplugMonitor::~HotplugMonitor() {
    stop();
    if (m_WakeFd >= 0) ::close(m_WakeFd);
}

void HotplugMonitor::addSource(HotplugSource source) { m_Sources.push_back({std::move(source), {}}); }

void HotplugMonitor::start() {
    if (m_Thread.joinable() || m_WakeFd < 0) return;
    std::vector<std::string> subsystems;
    for (Watched& watched : m_Sources) {
        watched.present = watched.source.interfaceNames();
        subsystems.push_back(watched.source.subsystem);
    }
    m_Udev = m_Api.open(subsystems);
    if (!m_Udev) log(LogLevel::Info, kLog, "udev cannot be reached: devices plugged in later are not seen");
    m_Stop = false;
    m_Thread = std::thread([this] { run(); });
}

void HotplugMonitor::stop() {
    if (!m_Thread.joinable()) return;
    m_Stop = true;
    check();
    m_Thread.join();
    if (m_Udev) m_Api.close(m_Udev);
    m_Udev = nullptr;
}

void HotplugMonitor::check() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_WakeFd, &one, sizeof one);
}

void HotplugMonitor::compare(Watched& watched) {
    std::vector<std::u16string> now = watched.source.interfaceNames();
    for (const auto& name : watched.present) {
        if (!contains(now, name)) DeviceNotifier::instance().deviceRemoved(KSCATEGORY_CAPTURE, name);
    }
    for (const auto& name : now) {
        if (!contains(watched.present, name))
            DeviceNotifier::instance().deviceArrived(KSCATEGORY_CAPTURE, name);
    }
    watched.present = std::move(now);
}

void HotplugMonitor::run() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> settleAt;  // one more comparison is due then
    while (!m_Stop.load()) {
        pollfd fds[2] = {{m_WakeFd, POLLIN, 0}, {m_Udev ? m_Api.fd(m_Udev) : -1, POLLIN, 0}};
        int timeout = IDLE_POLL_MS;
        if (settleAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*settleAt - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<int64_t>(left, 0, IDLE_POLL_MS));
        }
        const int ready = ::poll(fds, m_Udev ? 2 : 1, timeout);
        if (m_Stop.load()) return;
        if (ready < 0) continue;  // EINTR; the next round waits again with its bound
        if (fds[0].revents & POLLIN) {
            uint64_t drained;
            while (::read(m_WakeFd, &drained, sizeof drained) > 0) {}
            for (Watched& watched : m_Sources) compare(watched);
        }
        if (fds[1].revents & POLLIN) {
            std::vector<bool> touched(m_Sources.size(), false);
            while (const auto event = m_Api.receive(m_Udev)) {
                for (size_t i = 0; i < m_Sources.size(); ++i)
                    touched[i] = touched[i] || m_Sources[i].source.subsystem == event->subsystem;
            }
            for (size_t i = 0; i < m_Sources.size(); ++i) {
                if (touched[i]) compare(m_Sources[i]);
            }
            settleAt = Clock::now() + m_Settle;
        }
        if (settleAt && Clock::now() >= *settleAt) {
            settleAt.reset();
            for (Watched& watched : m_Sources) compare(watched);
        }
    }
}

namespace {

std::mutex g_ProcessLock;
bool g_ProcessStarted = false;  // guarded by g_ProcessLock

// The monitor's thread posts through the notifier: made first, the notifier outlives the monitor
// at exit.
HotplugMonitor& processMonitor() {
    DeviceNotifier::instance();
    static HotplugMonitor monitor(systemUdevApi());
    return monitor;
}

}  // namespace

void watchForHotplug(HotplugSource source) {
    std::lock_guard lock(g_ProcessLock);
    if (!g_ProcessStarted) processMonitor().addSource(std::move(source));
}

void startHotplugMonitor() {
    std::lock_guard lock(g_ProcessLock);
    if (g_ProcessStarted) return;
    g_ProcessStarted = true;
    processMonitor().start();
}

void requestHotplugCheck() {
    std::lock_guard lock(g_ProcessLock);
    if (g_ProcessStarted) processMonitor().check();
}

}  // namespace plat::devices
