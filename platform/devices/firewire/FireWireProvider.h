// The IEEE 1394 provider: AV/C units of every port listed under the video input category, each
// bound to a FireWireDeviceInstance. A monitor thread waits for bus resets on every port; after
// each it scans the buses again, and units that came or went are announced (KSCATEGORY_CAPTURE,
// with their device path) once they can, or can no longer, be enumerated. A unit that went ends
// its capture. Without the libraries' device (no /dev/fw*, no permission) nothing is listed, with
// one info line in the log.
//
// Threads: the monitor thread calls refresh(); enumerate and create come from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceProvider.h"
#include "FireWireSeam.h"
#include "FireWireUnit.h"

#include "PlatformExport.h"

namespace plat::devices::firewire {

constexpr int MONITOR_POLL_MS = 1000;  // the monitor thread's longest wait between looks at its stop
constexpr int MAX_PORTS = 16;

class PLAT_DEVICES_API FireWireProvider : public std::enable_shared_from_this<FireWireProvider> {
public:
    static std::shared_ptr<FireWireProvider> create(const FireWireSeam& seam, std::string id = "firewire");
    ~FireWireProvider();
    FireWireProvider(const FireWireProvider&) = delete;
    FireWireProvider& operator=(const FireWireProvider&) = delete;

    ProviderDescriptor descriptor();
    std::vector<DeviceEntry> enumerate(const GUID& category);
    HRESULT createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out);

    // Scans the buses and announces the units that came or went; false when the buses cannot be
    // reached.
    bool refresh();
    // Starts the bus-reset monitor on every port; false when there is none.
    bool startMonitor();
    void stopMonitor();

private:
    FireWireProvider(const FireWireSeam& seam, std::string id) : m_Seam(seam), m_Id(std::move(id)) {}
    // The AV/C units on the buses now; nothing when the buses cannot be reached.
    std::optional<std::vector<UnitIdentity>> scan();
    void monitorLoop(std::vector<raw1394handle_t> handles);
    static int onBusReset(raw1394handle_t handle, unsigned int generation);

    const FireWireSeam& m_Seam;
    const std::string m_Id;
    std::mutex m_RefreshLock;                            // one scan at a time
    mutable std::mutex m_Lock;                           // guards m_Units
    std::vector<std::shared_ptr<FireWireUnit>> m_Units;  // guarded by m_Lock, in bus order
    bool m_UnavailableLogged = false;                    // guarded by m_RefreshLock
    std::mutex m_MonitorLock;                            // guards the monitor's members
    std::thread m_Monitor;
    int m_WakeFd = -1;
};

}  // namespace plat::devices::firewire

namespace plat::devices {
// Registers the IEEE 1394 provider over the installed libraries and starts its monitor.
PLAT_DEVICES_API void addFireWireProvider(ProviderRegistry& registry);
}  // namespace plat::devices
