// The simulated devices live in a module of their own (libpivrex_sim.so) that the devices layer
// loads from the program's folder when PIVREX_SIM names the simulator's INI file. The module has
// one entry point: it reads that file and registers its provider with the registry it is given.
#pragma once

#include <string>

#include "DeviceProvider.h"

#include "PlatformExport.h"

namespace plat::devices {

// Name of the environment variable that selects the simulator and names its INI file.
constexpr const char* SIM_ENVIRONMENT_VARIABLE = "PIVREX_SIM";
constexpr const char* SIM_MODULE_FILE = "libpivrex_sim.so";
constexpr const char* SIM_REGISTER_ENTRY = "pivrexSimRegister";

// The entry point: false when the variable is unset or its file cannot be read.
using SimRegisterFunction = bool (*)(ProviderRegistry* registry);

// Loads the module at `path` (it stays loaded for the life of the process) and finds the entry
// point `entry`; nothing, with *error naming the path and the loader's reason, when either fails.
// The simulator loads its synthesis module with it too.
PLAT_DEVICES_API void* findModuleEntry(const std::string& path, const char* entry, std::string* error);

// Loads the module at `path` and calls its entry point with `registry`. False with *error naming
// the path and the loader's reason when the module or its entry point cannot be found, or the
// entry point registered nothing. The module stays loaded for the life of the process.
PLAT_DEVICES_API bool loadSimModule(const std::string& path, ProviderRegistry& registry, std::string* error);

}  // namespace plat::devices
