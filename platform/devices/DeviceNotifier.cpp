// Device-change notifications to registered windows.
#include "DeviceNotifier.h"

#include <algorithm>
#include <memory>

#include "MessagePort.h"
#include "SharedTypes.h"
#include "Utf16.h"

namespace plat::devices {

DeviceNotifier& DeviceNotifier::instance() {
    // A function-local static is built once on the first call; C++ makes that first construction
    // thread-safe.
    static DeviceNotifier notifier;
    return notifier;
}

uint64_t DeviceNotifier::registerWindow(WindowHandle window, const GUID& interfaceClass) {
    // A null window gets 0, which is never a real handle because m_NextHandle starts at 1 and only
    // increases.
    if (window == nullptr) return 0;
    std::lock_guard lock(m_Lock);
    const uint64_t handle = m_NextHandle++;
    m_Registrations.push_back({handle, window, interfaceClass});
    return handle;
}

bool DeviceNotifier::unregister(uint64_t handle) {
    std::lock_guard lock(m_Lock);
    // erase_if returns the number removed, so an unknown handle or 0 gives false.
    return std::erase_if(m_Registrations, [&](const Registration& r) { return r.handle == handle; }) > 0;
}

void DeviceNotifier::deviceArrived(const GUID& interfaceClass, std::u16string_view name) {
    post(DBT_DEVICEARRIVAL, interfaceClass, name);
}

void DeviceNotifier::deviceRemoved(const GUID& interfaceClass, std::u16string_view name) {
    post(DBT_DEVICEREMOVECOMPLETE, interfaceClass, name);
}

void DeviceNotifier::post(uint32_t event, const GUID& interfaceClass, std::u16string_view name) {
    // Only the windows registered for this interface class are copied while the lock is held.
    std::vector<WindowHandle> windows;
    {
        std::lock_guard lock(m_Lock);
        for (const auto& r : m_Registrations) {
            if (r.interfaceClass == interfaceClass) windows.push_back(r.window);
        }
    }
    // Posted outside the lock: a receiver may register or unregister while handling.
    for (WindowHandle window : windows) {
        // Each window gets a record of its own, because the message it travels with owns it.
        auto record = std::make_shared<DeviceChangeRecord>();
        record->Size = sizeof(DeviceChangeRecord);
        record->DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
        record->ClassGuid = interfaceClass;
        // A name longer than the Name buffer is cut short, always ends with a zero, and is never
        // split inside a surrogate pair.
        plat::copyBounded(record->Name, std::size(record->Name), name);
        // lParam carries the record's address, and the shared_ptr moved into the message keeps
        // that record alive.
        const auto lParam = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.get()));
        plat::postMessage(window, WM_DEVICECHANGE, event, lParam, std::move(record));
    }
}

}  // namespace plat::devices
