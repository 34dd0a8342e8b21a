// The IEEE 1394 provider (see FireWireProvider.h).
#include "FireWireProvider.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "FireWireDeviceInstance.h"
#include "Log.h"

namespace plat::devices::firewire {
namespace {

// The low six bits of the local id are the node number, which the scan compares against each node
// index.
constexpr int NODE_NUMBER_MASK = 0x3F;

// The bus-reset handler runs inside loopIterate on the monitor thread.
thread_local bool t_ResetSeen = false;
// The static reset handler receives only a handle and a generation, so it reaches the seam and the
// reset flag through these. They are set only on the monitor thread.
thread_local const FireWireSeam* t_MonitorSeam = nullptr;

// Destroys the handle when the scope ends, on every path out including continue and early return;
// a null handle is skipped.
struct HandleCloser {
    const FireWireSeam& seam;
    raw1394handle_t handle;
    ~HandleCloser() {
        if (handle) seam.destroyHandle(handle);
    }
};

}  // namespace

std::shared_ptr<FireWireProvider> FireWireProvider::create(const FireWireSeam& seam, std::string id) {
    // The constructor is private, so this is built through new. The object must be owned by a
    // shared_ptr, because descriptor() calls shared_from_this.
    return std::shared_ptr<FireWireProvider>(new FireWireProvider(seam, std::move(id)));
}

// Stops and joins the monitor thread before any member goes away, since the thread uses this.
FireWireProvider::~FireWireProvider() { stopMonitor(); }

ProviderDescriptor FireWireProvider::descriptor() {
    ProviderDescriptor d;
    d.id = m_Id;
    d.kind = ProviderKind::Hardware;
    d.capabilities = PROVIDER_VIDEO | PROVIDER_AVC | PROVIDER_HOTPLUG;
    auto self = shared_from_this();
    // The lambdas hold a shared_ptr, keeping the provider alive as long as the registry keeps the
    // descriptor.
    d.enumerate = [self](const GUID& category) { return self->enumerate(category); };
    d.create = [self](const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) {
        return self->createInstance(entry, out);
    };
    return d;
}

std::optional<std::vector<UnitIdentity>> FireWireProvider::scan() {
    HandleCloser probe{m_Seam, m_Seam.newHandle()};
    raw1394_portinfo ports[MAX_PORTS] = {};
    // With no probe handle, or when the port query fails, portCount is -1 and the scan reports the
    // buses as unreachable rather than empty.
    const int portCount = probe.handle ? m_Seam.getPortInfo(probe.handle, ports, MAX_PORTS) : -1;
    if (portCount < 0) return std::nullopt;
    std::vector<UnitIdentity> units;
    // The ports array holds MAX_PORTS entries, so a larger reported count is clamped.
    for (int port = 0; port < std::min(portCount, MAX_PORTS); ++port) {
        HandleCloser bus{m_Seam, m_Seam.newHandle()};
        if (!bus.handle || m_Seam.setPort(bus.handle, port) < 0) continue;
        const int nodes = m_Seam.getNodeCount(bus.handle);
        const int local = m_Seam.getLocalId(bus.handle) & NODE_NUMBER_MASK;
        for (int node = 0; node < nodes; ++node) {
            // Skips the node of the local controller itself.
            if (node == local) continue;
            const nodeid_t id = nodeOnLocalBus(node);
            rom1394_directory directory{};
            if (m_Seam.romDirectory(bus.handle, id, &directory) < 0) continue;
            const bool avc = m_Seam.romNodeType(&directory) == ROM1394_NODE_TYPE_AVC;
            UnitIdentity unit;
            unit.port = port;
            unit.node = node;
            unit.vendorId = directory.vendor_id;
            unit.modelId = directory.model_id;
            if (directory.label) unit.label = directory.label;
            // The directory is freed before the AV/C check, so it is also freed for nodes that are
            // skipped; the label was copied first.
            m_Seam.romFreeDirectory(&directory);
            if (!avc) continue;
            unit.guid = m_Seam.romGuid(bus.handle, id);
            units.push_back(std::move(unit));
        }
    }
    return units;
}

bool FireWireProvider::refresh() {
    // m_RefreshLock keeps scans one at a time. m_Lock is held only to copy and replace the list,
    // so enumerate never waits on bus I/O.
    std::lock_guard refresh(m_RefreshLock);
    const auto found = scan();
    if (!found) {
        // The unavailable message is logged at most once per provider, however often the scans
        // fail.
        if (!m_UnavailableLogged)
            log(LogLevel::Info, "firewire", "IEEE 1394 buses not available (no /dev/fw* or no permission)");
        m_UnavailableLogged = true;
    }
    // Unreachable buses are handled like empty ones, so every known unit is then counted as gone.
    const std::vector<UnitIdentity> present = found.value_or(std::vector<UnitIdentity>{});

    std::vector<std::shared_ptr<FireWireUnit>> current;
    std::vector<std::shared_ptr<FireWireUnit>> arrived;
    std::vector<std::shared_ptr<FireWireUnit>> gone;
    {
        std::lock_guard lock(m_Lock);
        current = m_Units;
    }
    std::vector<std::shared_ptr<FireWireUnit>> next;
    for (const auto& identity : present) {
        // Units are matched by GUID because node numbers can change across a bus reset; a known
        // unit only gets its new node.
        auto known = std::find_if(current.begin(), current.end(),
                                  [&](const auto& unit) { return unit->guid() == identity.guid; });
        if (known != current.end()) {
            (*known)->setNode(identity.node);
            (*known)->noteBusReset();
            next.push_back(*known);
            continue;
        }
        auto unit = std::make_shared<FireWireUnit>(m_Seam, identity);
        // learnStream runs for a new unit before it is published, and outside m_Lock.
        unit->learnStream();
        next.push_back(unit);
        arrived.push_back(unit);
    }
    for (const auto& unit : current) {
        // Units are compared by pointer: gone means listed before the scan but absent from the new
        // list.
        if (std::find(next.begin(), next.end(), unit) == next.end()) gone.push_back(unit);
    }
    {
        std::lock_guard lock(m_Lock);
        m_Units = next;
    }
    // Announced once the lists say so.
    for (const auto& unit : gone) {
        // The unit is marked gone before its removal is announced.
        unit->setGone();
        DeviceNotifier::instance().deviceRemoved(KSCATEGORY_CAPTURE, unit->devicePath());
    }
    for (const auto& unit : arrived)
        DeviceNotifier::instance().deviceArrived(KSCATEGORY_CAPTURE, unit->devicePath());
    // Returns false when the buses could not be reached, even though the list was still replaced.
    return found.has_value();
}

std::vector<DeviceEntry> FireWireProvider::enumerate(const GUID& category) {
    // Only the video input category lists anything; any other category gets an empty list.
    if (category != CLSID_VideoInputDeviceCategory) return {};
    std::lock_guard lock(m_Lock);
    std::vector<DeviceEntry> entries;
    for (const auto& unit : m_Units) {
        DeviceEntry entry;
        entry.providerId = m_Id;
        // The GUID is the key createInstance matches on.
        entry.deviceId = unit->guid();
        entry.friendlyName = unit->friendlyName();
        entry.devicePath = unit->devicePath();
        entries.push_back(std::move(entry));
    }
    return entries;
}

HRESULT FireWireProvider::createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) {
    std::lock_guard lock(m_Lock);
    for (const auto& unit : m_Units) {
        // The lookup runs against the current list, so an entry from an earlier enumerate binds
        // only while its unit is still listed.
        if (unit->guid() == entry.deviceId) {
            *out = std::make_shared<FireWireDeviceInstance>(m_Seam, unit);
            return S_OK;
        }
    }
    return VFW_E_DEVICE_GONE;
}

int FireWireProvider::onBusReset(raw1394handle_t handle, unsigned int generation) {
    // Requests of the old generation fail from now on; this handle follows the new one.
    if (t_MonitorSeam) t_MonitorSeam->updateGeneration(handle, generation);
    // The handler only sets a flag; the scan runs after every ready handle was serviced, so
    // several resets in one round cause a single refresh.
    t_ResetSeen = true;
    return 0;
}

bool FireWireProvider::startMonitor() {
    std::lock_guard lock(m_MonitorLock);
    if (m_Monitor.joinable()) return true;
    HandleCloser probe{m_Seam, m_Seam.newHandle()};
    raw1394_portinfo ports[MAX_PORTS] = {};
    // When portCount is -1 the loop does not run, handles stays empty and the start fails.
    const int portCount = probe.handle ? m_Seam.getPortInfo(probe.handle, ports, MAX_PORTS) : -1;
    std::vector<raw1394handle_t> handles;
    for (int port = 0; port < std::min(portCount, MAX_PORTS); ++port) {
        raw1394handle_t handle = m_Seam.newHandle();
        if (!handle) continue;
        if (m_Seam.setPort(handle, port) < 0) {
            m_Seam.destroyHandle(handle);
            continue;
        }
        m_Seam.setBusResetHandler(handle, &FireWireProvider::onBusReset);
        handles.push_back(handle);
    }
    if (handles.empty()) return false;
    // On failure the handles are destroyed here, because otherwise the monitor thread would have
    // owned them and destroyed them at its end.
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) {
        for (auto handle : handles) m_Seam.destroyHandle(handle);
        return false;
    }
    // The thread gets its own copy of the handles and destroys them when its loop ends.
    m_Monitor = std::thread([this, handles] { monitorLoop(handles); });
    return true;
}

void FireWireProvider::stopMonitor() {
    std::lock_guard lock(m_MonitorLock);
    if (!m_Monitor.joinable()) return;
    const uint64_t one = 1;
    // Writing a count of 1 makes the eventfd readable, which wakes the monitor's poll; the result
    // of the write is ignored.
    [[maybe_unused]] const ssize_t n = ::write(m_WakeFd, &one, sizeof one);
    // Joining before closing keeps the thread from polling a closed descriptor.
    m_Monitor.join();
    ::close(m_WakeFd);
    m_WakeFd = -1;
}

void FireWireProvider::monitorLoop(std::vector<raw1394handle_t> handles) {
    t_MonitorSeam = &m_Seam;
    std::vector<pollfd> fds;
    for (auto handle : handles) fds.push_back({m_Seam.getFd(handle), POLLIN, 0});
    // The wake descriptor is last, so fds.back() is checked first and a stop takes precedence over
    // pending resets.
    fds.push_back({m_WakeFd, POLLIN, 0});
    for (;;) {
        for (auto& fd : fds) fd.revents = 0;
        const int ready = m_Seam.poll(fds.data(), fds.size(), MONITOR_POLL_MS);
        // A stop request ends the loop before any pending events are read.
        if (fds.back().revents != 0) break;
        // EINTR only retries; any other poll error ends monitoring for good.
        if (ready < 0 && errno != EINTR) {
            log(LogLevel::Error, "firewire", "waiting for bus resets failed (errno %d)", errno);
            break;
        }
        // The flag is cleared each round, so only resets handled in this round trigger a refresh.
        t_ResetSeen = false;
        for (size_t i = 0; i < handles.size(); ++i) {
            if (fds[i].revents & POLLIN) m_Seam.loopIterate(handles[i]);
        }
        // refresh runs on the monitor thread, so its arrival and removal announcements come from
        // this thread.
        if (t_ResetSeen) refresh();
    }
    for (auto handle : handles) m_Seam.destroyHandle(handle);
}

}  // namespace plat::devices::firewire

namespace plat::devices {

void addFireWireProvider(ProviderRegistry& registry) {
    auto provider = firewire::FireWireProvider::create(firewire::libraryFireWireSeam());
    // The monitor starts only when the first scan reached the buses. The descriptor is registered
    // either way, and enumerate then simply lists nothing.
    if (provider->refresh()) provider->startMonitor();
    registry.add(provider->descriptor());
}

}  // namespace plat::devices
