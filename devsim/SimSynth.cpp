// Loading the synthesis module on first use (see SimSynth.h).
#include "SimSynth.h"

#include <dlfcn.h>

#include "File.h"
#include "SimModule.h"

namespace plat::devices::sim {
namespace {

struct LoadedSynthModule {
    SimSynthesiseFunction entry = nullptr;
    std::string error;  // why there is no entry
};

// The folder this module was loaded from: the program's folder when the devices layer loaded it,
// the build's library folder when a test or tool links it.
std::string moduleFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&synthesiseStream), &info) == 0 || info.dli_fname == nullptr)
        return programFolder();
    return folderOf(info.dli_fname);
}

const LoadedSynthModule& synthModule() {
    // Loaded once, on the first synthesis; a failure is kept and reported to every later device.
    static const LoadedSynthModule loaded = [] {
        LoadedSynthModule module;
        module.entry = loadSimSynthModule(moduleFolder() + "/" + SIM_SYNTH_MODULE_FILE, &module.error);
        return module;
    }();
    return loaded;
}

}  // namespace

SimSynthesiseFunction loadSimSynthModule(const std::string& path, std::string* error) {
    return reinterpret_cast<SimSynthesiseFunction>(findModuleEntry(path, SIM_SYNTH_ENTRY, error));
}

std::unique_ptr<SimByteSource> synthesiseStream(const SimDeviceConfig& config, std::string* error) {
    const LoadedSynthModule& module = synthModule();
    if (module.entry == nullptr) {
        *error = "no stream synthesis (give the device a Source file): " + module.error;
        return nullptr;
    }
    SimSynthesis synthesis;
    if (!module.entry(&config, &synthesis, error)) return nullptr;
    return std::make_unique<MemoryByteSource>(
        std::make_shared<const std::vector<uint8_t>>(std::move(synthesis.bytes)), synthesis.repeat);
}

}  // namespace plat::devices::sim
