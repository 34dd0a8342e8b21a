// A device object of its own for each test, with a simulated provider whose devices replay small
// streams, and a recording window for its notifications.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceCategory.h"
#include "DeviceRecord.h"
#include "IPivrex.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"
#include "SimProvider.h"
#include "SimStreams.h"
#include "Utf16.h"

namespace pivrextest {

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::TempFolder;

constexpr uint32_t STEP_TIMEOUT_MS = 10'000;

inline std::u16string text(const char16_t (&field)[DEVICE_NAME_CHARS]) {
    return std::u16string(plat::fixedText(field, DEVICE_NAME_CHARS));
}

// A device-interface notification record with Size set to the record's own size and the name
// copied bounded into the fixed Name field; the class defaults to the capture category.
inline DeviceChangeRecord changeRecord(std::u16string_view name, const GUID& cls = KSCATEGORY_CAPTURE) {
    DeviceChangeRecord r{};
    r.Size = sizeof r;
    r.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
    r.ClassGuid = cls;
    plat::copyBounded(r.Name, std::size(r.Name), name);
    return r;
}

class PivrexTest : public testing::Test {
protected:
    void SetUp() override {
        // A fresh provider for each test under the id that TearDown removes.
        provider = SimProvider::create("pivrextest");
        ProviderRegistry::instance().add(provider->descriptor());
        // The creation function hands out the object's only reference, so the single Release in
        // TearDown must bring the count to 0.
        ASSERT_EQ(ICreateInstanceIPivrex(&device), S_OK);
        device->SetNotifyWindow(window.handle());
    }
    void TearDown() override {
        // Notifications are unregistered before the last Release, and the provider is removed only
        // after the device is gone; a test that takes extra references must release them, or the
        // count check fails.
        device->UnregisterDeviceNotify();
        EXPECT_EQ(device->Release(), 0u);
        ProviderRegistry::instance().remove("pivrextest");
    }
    std::shared_ptr<SimDevice> add(const std::string& name, SimKind kind, SimBus bus, SimAvcRole avc,
                                   const std::vector<uint8_t>& bytes, bool loop = true) {
        SimDeviceConfig c;
        c.section = c.name = name;
        c.kind = kind;
        c.bus = bus;
        c.avc = avc;
        c.speed = 0;
        c.loop = loop;
        // The stream bytes are written to a file in the temporary folder named after the device,
        // and that file becomes the device's source.
        c.source = folder.write(name + ".bin", bytes);
        std::string error;
        auto d = provider->addDevice(c, &error);
        EXPECT_TRUE(d) << error;
        d->setStepped(true);
        return d;
    }

    plat::RecordingWindow window;
    TempFolder folder;
    std::shared_ptr<SimProvider> provider;
    IPIVREX* device = nullptr;
};

}  // namespace pivrextest
