// The module's entry points (SimModule.h): registering the provider that PIVREX_SIM names, and
// the few controls tools and tests have over it. Only these leave libpivrex_sim.so.
#include <type_traits>

#include "SimConfig.h"
#include "SimModule.h"
#include "SimProvider.h"

namespace plat::devices::sim {
namespace {

// Finds a device of the environment provider by exact device path. A null or empty path, or no
// registered provider, yields nullptr. The scan runs over the copy returned by devices(), so it
// needs no lock of its own.
std::shared_ptr<SimDevice> environmentDevice(const char16_t* devicePath) {
    const auto provider = environmentSimProvider();
    if (!provider || devicePath == nullptr || *devicePath == u'\0') return nullptr;
    for (const auto& device : provider->devices())
        if (device->devicePath() == devicePath) return device;
    return nullptr;
}

}  // namespace
}  // namespace plat::devices::sim

using namespace plat::devices;

// Fails for a null registry, or when the environment names no loadable configuration.
extern "C" PLAT_EXPORT bool pivrexSimRegister(ProviderRegistry* registry) {
    return registry != nullptr && sim::registerSimFromEnvironment(*registry);
}

// Loads the file only to check it, registering nothing. The errors go back even when loading
// fails. With a null path nothing is loaded, and errors receive those of an untouched SimConfig.
extern "C" PLAT_EXPORT bool pivrexSimCheckFile(const char* path, std::vector<std::string>* errors) {
    sim::SimConfig config;
    const bool loaded = path != nullptr && sim::loadSimConfig(path, &config);
    if (errors != nullptr) *errors = std::move(config.errors);
    return loaded;
}

extern "C" PLAT_EXPORT bool pivrexSimAddDevice(const sim::SimDeviceConfig* config, std::u16string* devicePath,
                                               std::string* error) {
    const auto provider = sim::environmentSimProvider();
    // The reason starts as the missing-simulator message, so a missing provider and a null config
    // both report it. addDevice replaces it when it fails itself.
    std::string reason = "no simulator was registered from " + std::string(SIM_ENVIRONMENT_VARIABLE);
    const auto device = provider && config != nullptr ? provider->addDevice(*config, &reason) : nullptr;
    if (!device) {
        if (error != nullptr) *error = reason;
        return false;
    }
    // Only the main device's path is returned; a companion audio input added with it is reachable
    // only through removal of this device.
    if (devicePath != nullptr) *devicePath = device->devicePath();
    return true;
}

// Removing a video device also removes its companion audio. An unknown path returns false.
extern "C" PLAT_EXPORT bool pivrexSimRemoveDevice(const char16_t* devicePath) {
    const auto device = sim::environmentDevice(devicePath);
    return device && sim::environmentSimProvider()->removeDevice(device);
}

// Changes the transport mode from outside a graph, as a deck's buttons would. An unknown path
// gives E_FAIL.
extern "C" PLAT_EXPORT HRESULT pivrexSimPutMode(const char16_t* devicePath, int32_t mode) {
    const auto device = sim::environmentDevice(devicePath);
    return device ? device->putMode(mode) : E_FAIL;
}

// The loader and the tools look the entry points up by name with these types.
static_assert(std::is_same_v<decltype(&pivrexSimRegister), SimRegisterFunction>);
static_assert(std::is_same_v<decltype(&pivrexSimCheckFile), SimCheckFileFunction>);
static_assert(std::is_same_v<decltype(&pivrexSimAddDevice), SimAddDeviceFunction>);
static_assert(std::is_same_v<decltype(&pivrexSimRemoveDevice), SimRemoveDeviceFunction>);
static_assert(std::is_same_v<decltype(&pivrexSimPutMode), SimPutModeFunction>);
