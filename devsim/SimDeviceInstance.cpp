// Interfaces of a bound simulated device.
#include "SimDeviceInstance.h"

#include "SimSourceFilter.h"

namespace plat::devices::sim {
namespace {

class SimExternalDevice : public ExternalDevice {
public:
    explicit SimExternalDevice(std::shared_ptr<SimDevice> device) : m_Device(std::move(device)) {}
    // The int pointer is required even when the caller wants only the double; on success the
    // double receives the same capability value converted.
    HRESULT getCapability(int32_t capability, int32_t* value, double* dvalue) override {
        if (value == nullptr) return E_POINTER;
        const HRESULT hr = m_Device->getCapability(capability, value);
        if (SUCCEEDED(hr) && dvalue) *dvalue = *value;
        return hr;
    }

private:
    std::shared_ptr<SimDevice> m_Device;
};

class SimTransport : public Transport {
public:
    explicit SimTransport(std::shared_ptr<SimDevice> device) : m_Device(std::move(device)) {}
    // A null mode pointer is rejected here, before the device is asked.
    HRESULT getMode(int32_t* mode) override { return mode ? m_Device->getMode(mode) : E_POINTER; }
    HRESULT putMode(int32_t mode) override { return m_Device->putMode(mode); }

protected:
    // The raw AV/C pass-through goes to the device unchanged, so busy answers and wrong echoes
    // injected into the device come back through this path.
    AvcOutcome avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response,
                              size_t* responseLength) override {
        return m_Device->avcTransaction(command, response, responseLength);
    }

private:
    std::shared_ptr<SimDevice> m_Device;
};

class SimTimecodeReader : public TimecodeReader {
public:
    explicit SimTimecodeReader(std::shared_ptr<SimDevice> device) : m_Device(std::move(device)) {}
    HRESULT getTimecode(TimecodeSample* sample) override {
        if (sample == nullptr) return E_POINTER;
        PackedTimecode timecode = 0;
        const HRESULT hr = m_Device->readTimecode(&timecode);
        // Only a successful read writes dwFrames; on failure the sample keeps whatever it held.
        if (SUCCEEDED(hr)) sample->dwFrames = timecode;
        return hr;
    }

private:
    std::shared_ptr<SimDevice> m_Device;
};

}  // namespace

// Presence is checked before the cached filter is returned, so after removal even an earlier bound
// instance answers VFW_E_DEVICE_GONE. The filter is made on the first call and the same one is
// handed out on every later call of this instance.
HRESULT SimDeviceInstance::filter(std::shared_ptr<Filter>* out) {
    if (!m_Device->present()) return VFW_E_DEVICE_GONE;
    if (!m_Filter) m_Filter = std::make_shared<SimSourceFilter>(m_Device);
    *out = m_Filter;
    return S_OK;
}

// Devices without AV/C get E_NOINTERFACE; otherwise each call makes a fresh view sharing ownership
// of the device.
HRESULT SimDeviceInstance::externalDevice(std::shared_ptr<ExternalDevice>* out) {
    if (!m_Device->hasAvc()) return E_NOINTERFACE;
    *out = std::make_shared<SimExternalDevice>(m_Device);
    return S_OK;
}

HRESULT SimDeviceInstance::transport(std::shared_ptr<Transport>* out) {
    if (!m_Device->hasAvc()) return E_NOINTERFACE;
    *out = std::make_shared<SimTransport>(m_Device);
    return S_OK;
}

HRESULT SimDeviceInstance::timecodeReader(std::shared_ptr<TimecodeReader>* out) {
    if (!m_Device->hasAvc()) return E_NOINTERFACE;
    *out = std::make_shared<SimTimecodeReader>(m_Device);
    return S_OK;
}

}  // namespace plat::devices::sim
