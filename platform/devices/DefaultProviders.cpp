// The providers every process has: the simulated one when PIVREX_SIM names its INI file.
// Providers for real buses register here too once they exist.
#include "DeviceProvider.h"
#include "sim/SimProvider.h"

namespace plat::devices {

void addDefaultProviders(ProviderRegistry& registry) { sim::registerSimFromEnvironment(registry); }

}  // namespace plat::devices
