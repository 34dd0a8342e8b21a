// The providers every process has: the simulated one, from its own module, when PIVREX_SIM names
// its INI file. Providers for real buses register here too once they exist.
#include <cstdlib>
#include <string>

#include "DeviceProvider.h"
#include "File.h"
#include "FireWireProvider.h"
#include "Log.h"
#include "SimModule.h"

namespace plat::devices {

void addDefaultProviders(ProviderRegistry& registry) {
    const char* config = std::getenv(SIM_ENVIRONMENT_VARIABLE);
    if (config == nullptr || *config == '\0') {
        addFireWireProvider(registry);
        return;
    }
    const std::string path = programFolder() + "/" + SIM_MODULE_FILE;
    std::string error;
    if (!loadSimModule(path, registry, &error))
        log(LogLevel::Error, "devices", "simulator (%s=%s) not available: %s", SIM_ENVIRONMENT_VARIABLE,
            config, error.c_str());
}

}  // namespace plat::devices
