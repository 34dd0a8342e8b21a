// An AV/C unit as a moniker binds it: its capture filter, and its external-device, transport (deck
// modes and the raw AV/C pass-through) and time-code interfaces, each speaking AV/C to the unit.
#pragma once

#include <memory>

#include "DeviceProvider.h"
#include "FireWireUnit.h"

namespace plat::devices::firewire {

class FireWireDeviceInstance : public DeviceInstance {
public:
    FireWireDeviceInstance(const FireWireSeam& seam, std::shared_ptr<FireWireUnit> unit)
        : m_Seam(seam), m_Unit(std::move(unit)) {}

    HRESULT filter(std::shared_ptr<Filter>* out) override;
    HRESULT externalDevice(std::shared_ptr<ExternalDevice>* out) override;
    HRESULT transport(std::shared_ptr<Transport>* out) override;
    HRESULT timecodeReader(std::shared_ptr<TimecodeReader>* out) override;

private:
    const FireWireSeam& m_Seam;
    std::shared_ptr<FireWireUnit> m_Unit;
    std::shared_ptr<Filter> m_Filter;  // created by the first bind
};

}  // namespace plat::devices::firewire
