// A converter on the bus introduces itself when the engine is initialised: its model, and the
// firmware version as the text the program receives.
#include "CaptureChainTest.h"

namespace integration {
namespace {

TEST_F(CaptureChainTest, ConverterReportsModelAndFirmwareTextAtInitialisation) {
    struct Case {
        const char* name;
        SimAvcRole role;
        const char* firmware;
        int model;
        const char* text;  // nullptr: no converter, no text
    };
    const Case cases[] = {
        {"Tavrin-Pro", SimAvcRole::TavrinPro, "1.20A", 1, "Tavrin-Pro Ver-1.20A"},
        {"Tavrin-Mini", SimAvcRole::TavrinMini, "2.05B", 2, "Tavrin-Mini Ver-2.05B"},
        {"Kessa I/O", SimAvcRole::Kessa, "3.10C", 3, "Kessa I/O Ver-3.10C"},
        {"Plain deck", SimAvcRole::Deck, "9.99Z", 0, nullptr},
    };
    const auto source = dvStream(streamgen::DvSystem::System625_50, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDeviceConfig config;
        config.section = config.name = c.name;
        config.bus = SimBus::Avc;
        config.kind = SimKind::Dv;
        config.avc = c.role;
        config.firmware = c.firmware;
        config.source = folder.file("converter.source");
        ASSERT_TRUE(writeFileBytes(config.source, source));
        std::string error;
        auto device = chain.addDevice(config, &error);
        ASSERT_TRUE(device) << error;
        ASSERT_TRUE(open(device));
        // The device mode follows the model and the version text in the initialisation.
        ASSERT_TRUE(chain.waitFor("status 9 ", WAIT, true));
        EXPECT_NE(chain.find("status 38 " + std::to_string(c.model)), CaptureChain::npos);
        if (c.text) {
            EXPECT_NE(chain.find(std::string("text 37 ") + c.text), CaptureChain::npos);
        } else {
            EXPECT_EQ(chain.find("text 37 ", 0, true), CaptureChain::npos);
        }
        chain.close();
        chain.provider().removeDevice(device);
    }
}

}  // namespace
}  // namespace integration
