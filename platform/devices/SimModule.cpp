// Loading the simulator module (see SimModule.h).
#include "SimModule.h"

#include <dlfcn.h>

namespace plat::devices {

bool loadSimModule(const std::string& path, ProviderRegistry& registry, std::string* error) {
    // Never closed: the providers it registers hold its code.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        *error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    ::dlerror();
    auto entry = reinterpret_cast<SimRegisterFunction>(::dlsym(module, SIM_REGISTER_ENTRY));
    if (entry == nullptr) {
        const char* reason = ::dlerror();
        *error =
            path + " has no entry point " + SIM_REGISTER_ENTRY + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    if (!entry(&registry)) {
        *error = path + " registered no simulator (is " + SIM_ENVIRONMENT_VARIABLE + " a readable INI file?)";
        return false;
    }
    return true;
}

}  // namespace plat::devices
