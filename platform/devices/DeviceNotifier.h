// Hot-plug notifications: windows register for a device-interface class and receive
// WM_DEVICECHANGE (wParam DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, lParam pointing at a
// DeviceChangeRecord that the message owns). Providers announce an arrival only once the device
// can be enumerated, and a removal only once it can no longer be.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "Guid.h"
#include "WindowHandle.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API DeviceNotifier {
public:
    static DeviceNotifier& instance();

    // A registration handle, or 0 when there is no window.
    uint64_t registerWindow(WindowHandle window, const GUID& interfaceClass);
    // False when the handle is not registered.
    bool unregister(uint64_t handle);

    void deviceArrived(const GUID& interfaceClass, std::u16string_view name);
    void deviceRemoved(const GUID& interfaceClass, std::u16string_view name);

private:
    DeviceNotifier() = default;
    void post(uint32_t event, const GUID& interfaceClass, std::u16string_view name);

    struct Registration {
        uint64_t handle;
        WindowHandle window;
        GUID interfaceClass;
    };
    std::mutex m_Lock;
    std::vector<Registration> m_Registrations;  // guarded by m_Lock
    uint64_t m_NextHandle = 1;                  // guarded by m_Lock
};

}  // namespace plat::devices
