// A simulated device as a moniker binds it: its capture filter and, for AV/C units, the
// external-device, transport (with the raw AV/C pass-through) and time-code interfaces, each a
// thin view on the device.
#pragma once

#include <memory>

#include "DeviceProvider.h"
#include "SimDevice.h"

namespace plat::devices::sim {

class SimDeviceInstance : public DeviceInstance {
public:
    explicit SimDeviceInstance(std::shared_ptr<SimDevice> device) : m_Device(std::move(device)) {}

    HRESULT filter(std::shared_ptr<Filter>* out) override;
    HRESULT externalDevice(std::shared_ptr<ExternalDevice>* out) override;
    HRESULT transport(std::shared_ptr<Transport>* out) override;
    HRESULT timecodeReader(std::shared_ptr<TimecodeReader>* out) override;

private:
    std::shared_ptr<SimDevice> m_Device;
    std::shared_ptr<Filter> m_Filter;  // created by the first bind
};

}  // namespace plat::devices::sim
