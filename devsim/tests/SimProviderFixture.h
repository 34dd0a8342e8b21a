// A simulated provider of its own for each test, with a folder for the streams its devices replay.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimProvider.h"
#include "SimStreams.h"

namespace simtest {

using namespace plat::devices::sim;

inline SimDeviceConfig fileDevice(const std::string& name, SimKind kind, const std::string& source,
                                  SimAvcRole avc, SimBus bus = SimBus::Avc) {
    SimDeviceConfig c;
    c.section = c.name = name;
    c.kind = kind;
    c.bus = bus;
    c.avc = avc;
    c.source = source;
    c.speed = 0;
    return c;
}

class SimProviderTest : public testing::Test {
protected:
    void SetUp() override { provider = SimProvider::create("simtest"); }
    std::shared_ptr<SimDevice> add(const SimDeviceConfig& config) {
        std::string error;
        auto device = provider->addDevice(config, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }
    TempFolder folder;
    std::shared_ptr<SimProvider> provider;
};

}  // namespace simtest
