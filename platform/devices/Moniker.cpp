// Monikers and the category enumerator.
#include "Moniker.h"

namespace plat::devices {

// Keeps the listed entry and the descriptor of the provider that listed it; no device instance
// exists until the first bind.
Moniker::Moniker(DeviceEntry entry, std::shared_ptr<const ProviderDescriptor> provider)
    : m_Entry(std::move(entry)), m_Provider(std::move(provider)) {}

// Maps the property name to one of the entry's optional fields. A name matching neither leaves
// value null, so an unknown name and a known name whose field is empty both give E_FAIL and leave
// *out as it was.
HRESULT Moniker::readString(std::string_view property, std::u16string* out) const {
    if (out == nullptr) return E_POINTER;
    const std::optional<std::u16string>* value = nullptr;
    if (property == "FriendlyName") value = &m_Entry.friendlyName;
    if (property == "DevicePath") value = &m_Entry.devicePath;
    if (value == nullptr || !value->has_value()) return E_FAIL;
    *out = **value;
    return S_OK;
}

HRESULT Moniker::readInt(std::string_view property, int32_t* out) const {
    if (out == nullptr) return E_POINTER;
    // Only "WaveInID" is read as an integer; when the entry has no waveInId the result is E_FAIL
    // and *out is untouched.
    if (property != "WaveInID" || !m_Entry.waveInId) return E_FAIL;
    *out = *m_Entry.waveInId;
    return S_OK;
}

// Creates the instance through the provider on first use and keeps it, so every later bind reuses
// it. A failed or empty creation stores nothing, so the next bind asks the provider again.
HRESULT Moniker::instance(std::shared_ptr<DeviceInstance>* out) {
    if (!m_Instance) {
        if (!m_Provider || !m_Provider->create) return E_FAIL;
        std::shared_ptr<DeviceInstance> created;
        const HRESULT hr = m_Provider->create(m_Entry, &created);
        if (FAILED(hr)) return hr;
        if (!created) return E_FAIL;
        m_Instance = std::move(created);
    }
    *out = m_Instance;
    return S_OK;
}

template <class T>
HRESULT Moniker::bind(std::shared_ptr<T>* out, HRESULT (DeviceInstance::*get)(std::shared_ptr<T>*)) {
    if (out == nullptr) return E_POINTER;
    std::shared_ptr<DeviceInstance> device;
    const HRESULT hr = instance(&device);
    // get is a DeviceInstance member such as filter, called on the shared instance; a failure to
    // create the instance is returned unchanged.
    return FAILED(hr) ? hr : ((*device).*get)(out);
}

HRESULT Moniker::bindFilter(std::shared_ptr<Filter>* out) { return bind(out, &DeviceInstance::filter); }

HRESULT Moniker::bindExternalDevice(std::shared_ptr<ExternalDevice>* out) {
    return bind(out, &DeviceInstance::externalDevice);
}

HRESULT Moniker::bindTransport(std::shared_ptr<Transport>* out) {
    return bind(out, &DeviceInstance::transport);
}

HRESULT Moniker::bindTimecodeReader(std::shared_ptr<TimecodeReader>* out) {
    return bind(out, &DeviceInstance::timecodeReader);
}

HRESULT enumerateCategory(const GUID& category, std::vector<Moniker>* out) {
    if (out == nullptr) return E_POINTER;
    out->clear();
    // Providers are walked in the registry's order. Each entry is stamped with its provider's id,
    // and every moniker from that provider shares its descriptor.
    for (const auto& provider : ProviderRegistry::instance().providers()) {
        if (!provider->enumerate) continue;
        for (auto& entry : provider->enumerate(category)) {
            entry.providerId = provider->id;
            out->emplace_back(std::move(entry), provider);
        }
    }
    // An empty result is S_FALSE, not an error.
    return out->empty() ? S_FALSE : S_OK;
}

}  // namespace plat::devices
