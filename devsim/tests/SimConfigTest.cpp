#include "SimConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "DeviceCategory.h"
#include "Moniker.h"
#include "SimProvider.h"
#include "SimStreams.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::TempFolder;

namespace {

TEST(SimConfig, ReadsDevicesFromTheIniFile) {
    plat::IniFile ini;
    ini.parse(
        "[Deck]\nname=Studio Deck\nBUS=avc\nKind=DV\nSource=tapes/a.dv\nSpeed=0\nLoop=1\n"
        "[Cam]\nBus=usb\nKind=mjpeg\nWidth=640\nHeight=480\nFrameRate=25\nAvc=deck\n"
        "[Box]\nBus=avc\nKind=dv\nAvc=Kessa\nFirmware=3.01C\n"
        "[Bad]\nBus=pci\n"
        "[Slow]\nKind=dv\nSpeed=-1\n");
    const SimConfig config = parseSimConfig(ini, "/srv/sim");
    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_EQ(config.errors.size(), 2u);
    const auto& deck = config.devices[0];
    EXPECT_EQ(deck.name, "Studio Deck");
    EXPECT_EQ(deck.bus, SimBus::Avc);
    EXPECT_EQ(deck.avc, SimAvcRole::Deck);  // the default on the avc bus
    EXPECT_EQ(deck.source, "/srv/sim/tapes/a.dv");
    EXPECT_EQ(deck.speed, 0.0);
    EXPECT_TRUE(deck.loop);
    const auto& cam = config.devices[1];
    EXPECT_EQ(cam.name, "Cam");
    EXPECT_EQ(cam.kind, SimKind::Mjpeg);
    EXPECT_EQ(cam.avc, SimAvcRole::None);  // only the avc bus answers AV/C
    EXPECT_TRUE(cam.is50Hz());
    EXPECT_EQ(config.devices[2].avc, SimAvcRole::Kessa);
    EXPECT_EQ(config.devices[2].firmware, "3.01C");
}

TEST(SimConfig, EnvironmentRegistersTheProvider) {
    TempFolder folder;
    folder.write("d.dv", simtest::difFrames(1, true));
    const std::vector<uint8_t> ini_text = [] {
        const std::string t = "[Deck]\r\nBus=avc\r\nKind=dv\r\nSource=d.dv\r\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }();
    const std::string ini = folder.write("sim.ini", ini_text);
    setenv(SIM_ENVIRONMENT_VARIABLE, ini.c_str(), 1);
    ASSERT_TRUE(registerSimFromEnvironment(ProviderRegistry::instance()));
    unsetenv(SIM_ENVIRONMENT_VARIABLE);
    std::vector<Moniker> devices;
    EXPECT_EQ(enumerateCategory(CLSID_VideoInputDeviceCategory, &devices), S_OK);
    ProviderRegistry::instance().remove("sim");
    ASSERT_EQ(devices.size(), 1u);
    std::u16string name;
    EXPECT_EQ(devices[0].readString("FriendlyName", &name), S_OK);
    EXPECT_EQ(name, u"Deck");
    ASSERT_TRUE(environmentSimProvider());
    EXPECT_EQ(environmentSimProvider()->find("Deck")->mediaTypes()[0].format.size(), 88u);
}

TEST(SimConfigExamples, EveryExampleFileIsValid) {
    for (const char* name : {"deck-and-camcorder.ini", "converters.ini", "usb.ini"}) {
        SimConfig config;
        ASSERT_TRUE(loadSimConfig(std::string(PIVREX_SIM_CONFIGS) + "/" + name, &config)) << name;
        EXPECT_TRUE(config.errors.empty()) << name;
        EXPECT_FALSE(config.devices.empty()) << name;
    }
}

}  // namespace
