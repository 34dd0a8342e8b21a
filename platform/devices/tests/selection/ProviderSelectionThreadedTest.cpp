// Which providers a process gets: the simulated one alone when PIVREX_SIM names its file, the real
// buses' providers otherwise. The registry chooses once per process, so each case runs in a child
// process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DeviceCategory.h"
#include "DeviceProvider.h"
#include "Moniker.h"
#include "SimModule.h"
#include "Watchdog.h"

using namespace plat::devices;

namespace {

// Prints the providers ("providers: <id> <id> ") and whether listing each category agreed with
// its result, then exits.
[[noreturn]] void listProvidersAndExit(const char* simConfig) {
    if (simConfig) {
        setenv(SIM_ENVIRONMENT_VARIABLE, simConfig, 1);
    } else {
        unsetenv(SIM_ENVIRONMENT_VARIABLE);
    }
    std::string ids;
    bool hardware = true;
    for (const auto& provider : ProviderRegistry::instance().providers()) {
        ids += provider->id + " ";
        hardware = hardware && provider->kind == ProviderKind::Hardware;
    }
    // Whatever devices this machine has: listing is never an error.
    bool listed = true;
    for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}) {
        std::vector<Moniker> devices;
        const HRESULT hr = enumerateCategory(category, &devices);
        listed = listed && (hr == S_OK || hr == S_FALSE) && (hr == S_FALSE) == devices.empty();
    }
    std::fprintf(stderr, "providers: %s(%s) listing %s\n", ids.c_str(), hardware ? "hardware" : "simulated",
                 listed ? "ok" : "failed");
    std::exit(0);
}

TEST(ProviderSelection, TheSimulatorAloneWhenNamedElseTheRealBuses) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(listProvidersAndExit(SIM_CONFIG), testing::ExitedWithCode(0),
                "providers: sim \\(simulated\\) listing ok");
    EXPECT_EXIT(listProvidersAndExit(nullptr), testing::ExitedWithCode(0),
                "providers: firewire v4l2 alsa \\(hardware\\) listing ok");
}

}  // namespace
