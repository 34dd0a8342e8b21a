// The simulated devices live in a module of their own (libpivrex_sim.so) that the devices layer
// loads from the program's folder when PIVREX_SIM names the simulator's INI file. Its entry point
// reads that file and registers its provider with the registry it is given; a few more let tools
// and tests check a simulator file and plug, unplug and drive devices of that provider. Nothing
// else leaves the module, so whoever drives it looks these up by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceProvider.h"

#include "PlatformExport.h"

namespace plat::devices {

// Name of the environment variable that selects the simulator and names its INI file.
constexpr const char* SIM_ENVIRONMENT_VARIABLE = "PIVREX_SIM";
constexpr const char* SIM_MODULE_FILE = "libpivrex_sim.so";
constexpr const char* SIM_REGISTER_ENTRY = "pivrexSimRegister";

// The entry point: false when the variable is unset or its file cannot be read.
using SimRegisterFunction = bool (*)(ProviderRegistry* registry);

namespace sim {
struct SimDeviceConfig;
}

constexpr const char* SIM_CHECK_FILE_ENTRY = "pivrexSimCheckFile";
constexpr const char* SIM_ADD_DEVICE_ENTRY = "pivrexSimAddDevice";
constexpr const char* SIM_REMOVE_DEVICE_ENTRY = "pivrexSimRemoveDevice";
constexpr const char* SIM_PUT_MODE_ENTRY = "pivrexSimPutMode";

// Reads a simulator file as the provider would: false when it cannot be read; *errors gets every
// error found in it.
using SimCheckFileFunction = bool (*)(const char* path, std::vector<std::string>* errors);
// Plugs a device into the provider registered from PIVREX_SIM: its device path in *devicePath, or
// false with *error (also when no provider was registered).
using SimAddDeviceFunction = bool (*)(const sim::SimDeviceConfig* config, std::u16string* devicePath,
                                      std::string* error);
// Takes the device with this path (and its companion) off that provider's bus; false when there is
// none.
using SimRemoveDeviceFunction = bool (*)(const char16_t* devicePath);
// Puts the deck with this path into a transport mode (ED_MODE_*); E_FAIL when there is none.
using SimPutModeFunction = HRESULT (*)(const char16_t* devicePath, int32_t mode);

// Loads the module at `path` (it stays loaded for the life of the process) and finds the entry
// point `entry`; nothing, with *error naming the path and the loader's reason, when either fails.
// The simulator loads its synthesis module with it too.
PLAT_DEVICES_API void* findModuleEntry(const std::string& path, const char* entry, std::string* error);

// findModuleEntry on the simulator module in the program's folder, the one the devices layer
// loads: the same module, and so the same provider, however often it is looked up.
PLAT_DEVICES_API void* findSimModuleEntry(const char* entry, std::string* error);

// findSimModuleEntry with the entry's function type.
template <typename Function>
Function findSimEntry(const char* entry, std::string* error) {
    return reinterpret_cast<Function>(findSimModuleEntry(entry, error));
}

// Loads the module at `path` and calls its entry point with `registry`. False with *error naming
// the path and the loader's reason when the module or its entry point cannot be found, or the
// entry point registered nothing. The module stays loaded for the life of the process.
PLAT_DEVICES_API bool loadSimModule(const std::string& path, ProviderRegistry& registry, std::string* error);

}  // namespace plat::devices
