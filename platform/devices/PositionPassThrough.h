// Position and seeking requests that reach a renderer are passed upstream through the pin it is
// connected by. Capture sources are live and cannot seek, so every request answers that it
// cannot be done; the object exists so that a sink answers position queries as renderers do.
#pragma once

#include <cstdint>

#include "Filter.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API PositionPassThrough {
public:
    explicit PositionPassThrough(Pin& input) : m_Input(input) {}

    Pin& input() const { return m_Input; }
    // Seeking capabilities of the upstream source: none for live sources.
    HRESULT getCapabilities(uint32_t* capabilities) const {
        if (capabilities == nullptr) return E_POINTER;
        *capabilities = 0;
        return S_OK;
    }
    HRESULT setPositions(int64_t /*current*/, int64_t /*stop*/) { return E_NOTIMPL; }

private:
    Pin& m_Input;
};

}  // namespace plat::devices
