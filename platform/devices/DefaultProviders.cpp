// The providers every process has. With PIVREX_SIM naming its INI file, only the simulated one,
// from its own module; without it, the providers of the real buses, and the hot-plug monitor
// that announces their devices coming and going. A machine without devices lists nothing.
#include <cstdlib>
#include <string>

#include "AlsaProvider.h"
#include "DeviceProvider.h"
#include "File.h"
#include "FireWireProvider.h"
#include "HotplugMonitor.h"
#include "Log.h"
#include "SimModule.h"
#include "V4l2Provider.h"

namespace plat::devices {
namespace {

void addSimulatedProvider(ProviderRegistry& registry, const char* config) {
    const std::string path = programFolder() + "/" + SIM_MODULE_FILE;
    std::string error;
    if (!loadSimModule(path, registry, &error))
        log(LogLevel::Error, "devices", "simulator (%s=%s) not available: %s", SIM_ENVIRONMENT_VARIABLE,
            config, error.c_str());
}

void addHardwareProviders(ProviderRegistry& registry) {
    // IEEE 1394 (its units announce their bus resets themselves):
    addFireWireProvider(registry);

    // USB video and sound: their comings and goings come from the hot-plug monitor.
    addV4l2Provider(registry);
    addAlsaProvider(registry);
    startHotplugMonitor();
}

}  // namespace

void addDefaultProviders(ProviderRegistry& registry) {
    const char* config = std::getenv(SIM_ENVIRONMENT_VARIABLE);
    if (config != nullptr && *config != '\0') {
        addSimulatedProvider(registry, config);
    } else {
        addHardwareProviders(registry);
    }
}

}  // namespace plat::devices
