// Device enumeration by category. A moniker names one listed device: it reads the device's
// properties and binds the device to its filter and, for AV/C units, to its external-device,
// transport and time-code interfaces. All binds of one moniker reach the same device instance.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceProvider.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API Moniker {
public:
    Moniker(DeviceEntry entry, std::shared_ptr<const ProviderDescriptor> provider);

    // Property bag: "FriendlyName" and "DevicePath" as text, "WaveInID" as an integer. E_FAIL
    // for a property the device does not have.
    HRESULT readString(std::string_view property, std::u16string* out) const;
    HRESULT readInt(std::string_view property, int32_t* out) const;

    HRESULT bindFilter(std::shared_ptr<Filter>* out);
    HRESULT bindExternalDevice(std::shared_ptr<ExternalDevice>* out);
    HRESULT bindTransport(std::shared_ptr<Transport>* out);
    HRESULT bindTimecodeReader(std::shared_ptr<TimecodeReader>* out);

    const DeviceEntry& entry() const { return m_Entry; }

private:
    HRESULT instance(std::shared_ptr<DeviceInstance>* out);
    template <class T>
    HRESULT bind(std::shared_ptr<T>* out, HRESULT (DeviceInstance::*get)(std::shared_ptr<T>*));

    DeviceEntry m_Entry;
    std::shared_ptr<const ProviderDescriptor> m_Provider;
    std::shared_ptr<DeviceInstance> m_Instance;  // created by the first bind
};

// The devices of a category from every provider: S_OK with at least one moniker, S_FALSE when
// the category is empty. A device is listed once it can be bound.
PLAT_DEVICES_API HRESULT enumerateCategory(const GUID& category, std::vector<Moniker>* out);

}  // namespace plat::devices
