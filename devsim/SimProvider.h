// The simulated device provider: devices made from the INI file that PIVREX_SIM names, or added
// and removed in process by tests. It registers through the same descriptor as any provider;
// adding a device announces its arrival once it can be enumerated, removing it announces the
// removal once it can no longer be.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceProvider.h"
#include "SimConfig.h"
#include "SimDevice.h"
#include "SimModule.h"

namespace plat::devices::sim {

using plat::devices::SIM_ENVIRONMENT_VARIABLE;

class SimProvider : public std::enable_shared_from_this<SimProvider> {
public:
    static std::shared_ptr<SimProvider> create(std::string id = "sim");

    const std::string& id() const { return m_Id; }
    ProviderDescriptor descriptor();

    // Adds a device, and for YUY2 and Motion-JPEG its companion audio input "<Name> Audio".
    // Nothing (with *error) when its stream can be neither opened nor synthesised.
    std::shared_ptr<SimDevice> addDevice(const SimDeviceConfig& config, std::string* error = nullptr,
                                         bool announce = true);
    // Removes a device and its companion; false when it is not here.
    bool removeDevice(const std::shared_ptr<SimDevice>& device);
    // The first device with this friendly name.
    std::shared_ptr<SimDevice> find(std::string_view name) const;
    std::vector<std::shared_ptr<SimDevice>> devices() const;

    std::vector<DeviceEntry> enumerate(const GUID& category) const;
    HRESULT createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const;

private:
    explicit SimProvider(std::string id) : m_Id(std::move(id)) {}
    std::shared_ptr<SimDevice> makeDevice(const SimDeviceConfig& config, std::string* error);

    struct Slot {
        std::shared_ptr<SimDevice> device;
        int32_t waveInId;
        uint64_t companionOf;  // id of the video device this audio input belongs to, or 0
    };

    const std::string m_Id;
    mutable std::mutex m_Lock;
    std::vector<Slot> m_Devices;  // guarded by m_Lock
    uint64_t m_NextId = 1;        // guarded by m_Lock
    int32_t m_NextWaveIn = 0;     // guarded by m_Lock
};

// Loads the file PIVREX_SIM names and registers its provider. False when the variable is unset
// or the file cannot be read.
bool registerSimFromEnvironment(ProviderRegistry& registry);
// The provider registered from PIVREX_SIM, if any.
std::shared_ptr<SimProvider> environmentSimProvider();

}  // namespace plat::devices::sim
