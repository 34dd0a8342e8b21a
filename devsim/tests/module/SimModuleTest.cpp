// The devices layer loads the simulator from the program's folder when PIVREX_SIM is set, and says
// which file it could not load and why.
#include "SimModule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DeviceCategory.h"
#include "File.h"
#include "Moniker.h"

namespace plat::devices {
namespace {

TEST(SimModule, EnvironmentLoadsTheModuleFromTheProgramFolder) {
    const auto ini =
        std::filesystem::temp_directory_path() / ("simmodule_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(ini) << "[Deck]\nBus=avc\nKind=dv\nFrames=2\n";
    ::setenv(SIM_ENVIRONMENT_VARIABLE, ini.c_str(), 1);
    std::vector<Moniker> devices;
    const HRESULT hr = enumerateCategory(CLSID_VideoInputDeviceCategory, &devices);
    ::unsetenv(SIM_ENVIRONMENT_VARIABLE);
    std::filesystem::remove(ini);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(devices.size(), 1u);
    std::u16string name;
    EXPECT_EQ(devices[0].readString("FriendlyName", &name), S_OK);
    EXPECT_EQ(name, u"Deck");
}

TEST(SimModule, FailuresNameTheFileAndTheReason) {
    ProviderRegistry& registry = ProviderRegistry::instance();
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/" + std::string(SIM_MODULE_FILE), "No such file"},
        {programFolder() + "/libplat_base.so", "no entry point"},  // a library, but not the module
        {programFolder() + "/" + SIM_MODULE_FILE, "registered no simulator"},  // PIVREX_SIM unset
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(loadSimModule(c.path, registry, &error)) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace plat::devices
