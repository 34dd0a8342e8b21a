// Loading the simulator module (see SimModule.h).
#include "SimModule.h"

#include <dlfcn.h>

#include "File.h"

namespace plat::devices {

// RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at a later
// call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
void* findModuleEntry(const std::string& path, const char* entry, std::string* error) {
    // Never closed: what the module registers or makes holds its code.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        *error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    ::dlerror();
    // dlerror was cleared just before, so the reason read after a null dlsym belongs to this
    // lookup.
    void* found = ::dlsym(module, entry);
    if (found == nullptr) {
        const char* reason = ::dlerror();
        *error = path + " has no entry point " + entry + ": " + (reason ? reason : "unknown reason");
    }
    return found;
}

void* findSimModuleEntry(const char* entry, std::string* error) {
    return findModuleEntry(programFolder() + "/" + SIM_MODULE_FILE, entry, error);
}

bool loadSimModule(const std::string& path, ProviderRegistry& registry, std::string* error) {
    // When the module or symbol is missing, *error is already filled, so this returns false
    // without overwriting it.
    auto entry = reinterpret_cast<SimRegisterFunction>(findModuleEntry(path, SIM_REGISTER_ENTRY, error));
    if (entry == nullptr) return false;
    // A false from the entry point means no provider was registered; the message points at the
    // environment variable's file.
    if (!entry(&registry)) {
        *error = path + " registered no simulator (is " + SIM_ENVIRONMENT_VARIABLE + " a readable INI file?)";
        return false;
    }
    return true;
}

}  // namespace plat::devices
