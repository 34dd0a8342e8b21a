// Device providers and their one registration path. A provider lists the devices it has in a
// category and creates a device instance for a listed entry; the simulated provider registers
// exactly like a real one would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExternalDevice.h"
#include "Filter.h"
#include "Guid.h"

#include "PlatformExport.h"

namespace plat::devices {

// One listed device: its property bag and the provider's own id for it.
struct DeviceEntry {
    std::string providerId;
    uint64_t deviceId = 0;
    std::optional<std::u16string> friendlyName;  // "FriendlyName"
    std::optional<std::u16string> devicePath;    // "DevicePath" (audio inputs have none)
    std::optional<int32_t> waveInId;             // "WaveInID" (audio inputs)
};

// What a bound device offers. Interfaces it lacks answer E_NOINTERFACE.
class PLAT_DEVICES_API DeviceInstance {
public:
    virtual ~DeviceInstance() = default;
    virtual HRESULT filter(std::shared_ptr<Filter>* out) = 0;
    virtual HRESULT externalDevice(std::shared_ptr<ExternalDevice>* out) { return E_NOINTERFACE; }
    virtual HRESULT transport(std::shared_ptr<Transport>* out) { return E_NOINTERFACE; }
    virtual HRESULT timecodeReader(std::shared_ptr<TimecodeReader>* out) { return E_NOINTERFACE; }
};

enum class ProviderKind { Simulated, Hardware };

enum ProviderCapability : uint32_t {
    PROVIDER_VIDEO = 1u << 0,    // lists video capture devices
    PROVIDER_AUDIO = 1u << 1,    // lists audio capture devices
    PROVIDER_AVC = 1u << 2,      // offers external-device, transport and time-code interfaces
    PROVIDER_HOTPLUG = 1u << 3,  // posts arrival and removal notifications
};

struct ProviderDescriptor {
    std::string id;
    ProviderKind kind = ProviderKind::Simulated;
    uint32_t capabilities = 0;
    // The devices present now in a category (CLSID_...InputDeviceCategory), in a stable order.
    std::function<std::vector<DeviceEntry>(const GUID& category)> enumerate;
    // A device instance for an entry this provider listed; fails once the device is gone.
    std::function<HRESULT(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out)> create;
};

// Every provider of the process. Registering an id again replaces the earlier descriptor.
class PLAT_DEVICES_API ProviderRegistry {
public:
    static ProviderRegistry& instance();

    void add(ProviderDescriptor descriptor);
    void remove(const std::string& id);
    // The providers in registration order; the built-in ones are registered on first use.
    std::vector<std::shared_ptr<const ProviderDescriptor>> providers();

private:
    ProviderRegistry() = default;
    void addDefaultsOnce();

    std::mutex m_Lock;
    std::vector<std::shared_ptr<const ProviderDescriptor>> m_Providers;  // guarded by m_Lock
    std::once_flag m_Defaults;
};

// Registers the built-in providers (the simulated one when PIVREX_SIM names its file).
void addDefaultProviders(ProviderRegistry& registry);

}  // namespace plat::devices
