/*
 * Tests a SimProvider that the SimProviderTest fixture creates fresh for each test, with devices
 * replaying DV frames written to its TempFolder. The tests cover injected faults and a removed
 * device, hot-plug notices to a registered window, and the device path each bus gives. The
 * provider joins the shared ProviderRegistry only where enumeration through the registry is
 * checked, and it is removed again before that test ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <mutex>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "MessagePort.h"
#include "Moniker.h"
#include "SharedTypes.h"
#include "SimProviderFixture.h"
#include "SimSourceFilter.h"
#include "Utf16.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::fileDevice;
using simtest::SimProviderTest;

namespace {

// With {1, 1, 1}, the next three transactions come back Failed, then Busy, then Answered with a
// wrong echo; the fourth is a normal answer. With {1, 0, 0}, only one getMode fails.
TEST_F(SimProviderTest, FaultsAndAGoneDevice) {
    auto device = add(
        fileDevice("k", SimKind::Dv, folder.write("k.dv", simtest::difFrames(1, false)), SimAvcRole::Kessa));
    std::vector<uint8_t> query = {0x01, 0xFF, 0x00, 0x0A, 0x7F, 0x52, 0xFF, 0xFF};
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> answer{};
    size_t length = 0;
    device->injectFaults({1, 1, 1});
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Failed);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Busy);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Answered);
    EXPECT_NE(answer[2], 0x00);  // the echo is wrong
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Answered);
    EXPECT_EQ(answer[7], 3);

    int32_t mode = 0;
    device->injectFaults({1, 0, 0});
    EXPECT_EQ(device->getMode(&mode), E_FAIL);
    EXPECT_EQ(device->getMode(&mode), S_OK);

    // The test still holds the device after removal, but it reports itself absent and every call
    // on it fails. A source filter built on it refuses to run with VFW_E_DEVICE_GONE.
    ASSERT_TRUE(provider->removeDevice(device));
    EXPECT_FALSE(device->present());
    EXPECT_EQ(device->getMode(&mode), E_FAIL);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Failed);
    SimSourceFilter filter(device);
    EXPECT_EQ(filter.run(), VFW_E_DEVICE_GONE);
}

// The handler enumerates devices as each notice arrives, so the recorded flag shows whether
// enumeration already agreed. Expected: listed on arrival, gone on removal. After unregister,
// adding "unseen" sends nothing.
TEST_F(SimProviderTest, HotPlugIsAnnouncedOnlyWhenEnumerationAgrees) {
    ProviderRegistry::instance().add(provider->descriptor());
    // What a window sees when it lists the devices on each notification.
    std::mutex lock;
    std::vector<std::pair<uint64_t, bool>> seen;  // event, the named device was listed
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [&](const plat::Message& m) {
        // lParam carries a pointer to the change record, whose Name is compared as fixed text of
        // 256 characters with each listed DevicePath.
        const auto* record = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
        std::vector<Moniker> devices;
        bool listed = false;
        for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}) {
            enumerateCategory(category, &devices);
            for (auto& d : devices) {
                std::u16string path;
                d.readString("DevicePath", &path);
                listed = listed || path == plat::fixedText(record->Name, 256);
            }
        }
        // The lock guards seen between the handler and the final comparison.
        std::lock_guard l(lock);
        seen.emplace_back(m.wParam, listed);
        EXPECT_EQ(m.message, WM_DEVICECHANGE);
        EXPECT_EQ(record->DeviceType, DBT_DEVTYP_DEVICEINTERFACE);
        EXPECT_EQ(record->ClassGuid, KSCATEGORY_CAPTURE);
        return int64_t(0);
    });
    const uint64_t handle = DeviceNotifier::instance().registerWindow(port->handle(), KSCATEGORY_CAPTURE);
    ASSERT_NE(handle, 0u);
    // A null window is refused with handle 0.
    EXPECT_EQ(DeviceNotifier::instance().registerWindow(nullptr, KSCATEGORY_CAPTURE), 0u);

    auto device = add(fileDevice("plug", SimKind::Dv, folder.write("p.dv", simtest::difFrames(1, false)),
                                 SimAvcRole::Camera));
    provider->removeDevice(device);
    EXPECT_TRUE(DeviceNotifier::instance().unregister(handle));
    add(fileDevice("unseen", SimKind::Dv, folder.write("u.dv", simtest::difFrames(1, false)),
                   SimAvcRole::Camera));
    ProviderRegistry::instance().remove("simtest");

    std::lock_guard l(lock);
    EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, bool>>{{DBT_DEVICEARRIVAL, true},
                                                            {DBT_DEVICEREMOVECOMPLETE, false}}));
}

// Each bus puts its own prefix on the device path, and only the avc bus has AV/C. The loop
// rewrites b.dv each time and adds a new device.
TEST_F(SimProviderTest, DevicePathsNameTheirBus) {
    struct Case {
        SimBus bus;
        const char16_t* prefix;
    };
    for (const Case c : {Case{SimBus::Avc, u"\\\\?\\avc#"}, Case{SimBus::Usb, u"\\\\?\\usb#"},
                         Case{SimBus::Other, u"\\\\?\\oth"}}) {
        auto config = fileDevice("d", SimKind::Dv, folder.write("b.dv", simtest::difFrames(1, false)),
                                 SimAvcRole::Deck, c.bus);
        auto device = add(config);
        EXPECT_EQ(device->devicePath().substr(0, std::u16string_view(c.prefix).size()), c.prefix);
        EXPECT_EQ(device->hasAvc(), c.bus == SimBus::Avc);
    }
    auto pcm = fileDevice("mic", SimKind::Pcm, folder.write("m.pcm", std::vector<uint8_t>(400)),
                          SimAvcRole::None, SimBus::Usb);
    // A PCM device has no device path but does have an interface name. The audio category lists it
    // with no path and wave-in id 0.
    auto device = add(pcm);
    EXPECT_TRUE(device->devicePath().empty());
    EXPECT_FALSE(device->interfaceName().empty());
    const auto audio = provider->enumerate(CLSID_AudioInputDeviceCategory);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_FALSE(audio[0].devicePath);
    EXPECT_EQ(audio[0].waveInId, 0);
}

}  // namespace
