// The provider registry.
#include "DeviceProvider.h"

#include <algorithm>

namespace plat::devices {

ProviderRegistry& ProviderRegistry::instance() {
    static ProviderRegistry registry;
    return registry;
}

void ProviderRegistry::add(ProviderDescriptor descriptor) {
    // The shared descriptor is built before the lock is taken. Because it is const and shared,
    // copies already handed out stay valid after a replacement or removal.
    auto shared = std::make_shared<const ProviderDescriptor>(std::move(descriptor));
    std::lock_guard lock(m_Lock);
    auto it = std::find_if(m_Providers.begin(), m_Providers.end(),
                           [&](const auto& p) { return p->id == shared->id; });
    // An id that is already registered is replaced where it stands, keeping its place in
    // registration order.
    if (it != m_Providers.end()) {
        *it = std::move(shared);
    } else {
        m_Providers.push_back(std::move(shared));
    }
}

void ProviderRegistry::remove(const std::string& id) {
    std::lock_guard lock(m_Lock);
    std::erase_if(m_Providers, [&](const auto& p) { return p->id == id; });
}

void ProviderRegistry::addDefaultsOnce() {
    // call_once runs the defaults exactly once, even when several threads call first. m_Lock is
    // not held here, so add can take it.
    std::call_once(m_Defaults, [this] { addDefaultProviders(*this); });
}

std::vector<std::shared_ptr<const ProviderDescriptor>> ProviderRegistry::providers() {
    addDefaultsOnce();
    std::lock_guard lock(m_Lock);
    // A copy of the list is returned, so callers iterate it without holding the lock.
    return m_Providers;
}

}  // namespace plat::devices
