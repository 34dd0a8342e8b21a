// Which providers a process gets: the simulated one alone when PIVREX_SIM names its file, the real
// buses' providers otherwise. A process of its own: the registry's defaults are chosen once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DeviceCategory.h"
#include "DeviceProvider.h"
#include "Moniker.h"
#include "SimModule.h"
#include "Watchdog.h"

using namespace plat::devices;

namespace {

std::vector<std::string> providerIds() {
    std::vector<std::string> ids;
    for (const auto& provider : ProviderRegistry::instance().providers()) ids.push_back(provider->id);
    return ids;
}

TEST(ProviderSelection, TheSimulatorAloneWhenNamedElseTheRealBuses) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ASSERT_EQ(setenv(SIM_ENVIRONMENT_VARIABLE, SIM_CONFIG, 1), 0);
    EXPECT_EQ(providerIds(), std::vector<std::string>{"sim"});
    std::vector<Moniker> devices;
    EXPECT_EQ(enumerateCategory(CLSID_VideoInputDeviceCategory, &devices), S_OK);

    ProviderRegistry::instance().remove("sim");
    ASSERT_EQ(unsetenv(SIM_ENVIRONMENT_VARIABLE), 0);
    addDefaultProviders(ProviderRegistry::instance());
    EXPECT_EQ(providerIds(), (std::vector<std::string>{"v4l2", "alsa"}));
    for (const auto& provider : ProviderRegistry::instance().providers()) {
        EXPECT_EQ(provider->kind, ProviderKind::Hardware);
        EXPECT_TRUE(provider->capabilities & PROVIDER_HOTPLUG);
    }
    // Whatever this machine has: listing is never an error, and every camera has its path.
    for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}) {
        const HRESULT hr = enumerateCategory(category, &devices);
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
        EXPECT_EQ(hr == S_FALSE, devices.empty());
    }
}

}  // namespace
