// The module's one entry point: the devices layer calls it with its provider registry after
// loading libpivrex_sim.so; tests and tools that link the module may call it directly.
#include <type_traits>

#include "SimModule.h"
#include "SimProvider.h"

extern "C" PLAT_EXPORT bool pivrexSimRegister(plat::devices::ProviderRegistry* registry) {
    return registry != nullptr && plat::devices::sim::registerSimFromEnvironment(*registry);
}

// The loader looks the entry point up by name with this type.
static_assert(std::is_same_v<decltype(&pivrexSimRegister), plat::devices::SimRegisterFunction>);
