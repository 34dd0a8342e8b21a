// The device-object contract run against the real device object over a stepped simulated deck and
// against the fake device object that the capture engine's tests use.
#include <memory>
#include <string>

#include "DeviceObjectContract.h"
#include "FakePivrex.h"
#include "RecordingWindow.h"
#include "SimProvider.h"
#include "SimStreams.h"
#include "Watchdog.h"

namespace contracttest {

using namespace plat::devices;
using namespace plat::devices::sim;

constexpr uint32_t STEP_TIMEOUT_MS = 10'000;

inline std::vector<uint8_t> dvFrames(int count) { return simtest::difFrames(count, true); }

// libPivrex's object on a simulated provider of its own; each deck replays its frames from a file,
// one frame per step.
class RealDeviceObject {
public:
    RealDeviceObject() : m_Provider(SimProvider::create("contract")) {
        ProviderRegistry::instance().add(m_Provider->descriptor());
        EXPECT_EQ(ICreateInstanceIPivrex(&m_Device), S_OK);
        if (m_Device) m_Device->SetNotifyWindow(m_Window.handle());
    }
    ~RealDeviceObject() {
        for (const auto& deck : m_Decks) m_Provider->removeDevice(deck);
        ProviderRegistry::instance().remove("contract");
    }
    static std::vector<uint8_t> frames(int count) { return dvFrames(count); }
    IPIVREX* device() { return m_Device; }
    WindowHandle window() { return m_Window.handle(); }

    void addDeck(const std::vector<uint8_t>& frames) {
        // One deck at a time, as the contract opens the first device of the mask.
        for (const auto& deck : m_Decks) m_Provider->removeDevice(deck);
        m_Decks.clear();
        SimDeviceConfig c;
        c.section = c.name = "Deck" + std::to_string(++m_Count);
        c.kind = SimKind::Dv;
        c.bus = SimBus::Avc;
        c.avc = SimAvcRole::Deck;
        c.speed = 0;
        c.loop = false;
        c.source = m_Folder.write(c.name + ".dv", frames);
        std::string error;
        auto deck = m_Provider->addDevice(c, &error);
        ASSERT_TRUE(deck) << error;
        deck->setStepped(true);
        m_Decks.push_back(deck);
    }
    void deliver(int count) {
        if (count > 0) {
            ASSERT_TRUE(m_Decks.back()->step(static_cast<uint64_t>(count), STEP_TIMEOUT_MS));
        }
    }

private:
    plat::RecordingWindow m_Window;
    simtest::TempFolder m_Folder;
    std::shared_ptr<SimProvider> m_Provider;
    std::vector<std::shared_ptr<SimDevice>> m_Decks;
    int m_Count = 0;
    IPIVREX* m_Device = nullptr;
    testsupport::Watchdog m_Watchdog{std::chrono::seconds(60)};
};

// The fake, created as the library creates its object: the last Release deletes it.
class FakeDeviceObject {
public:
    FakeDeviceObject() : m_Fake(new testsupport::FakePivrex) {
        m_Fake->setDeleteOnLastRelease(true);
        m_Fake->SetNotifyWindow(m_Window.handle());
    }
    static std::vector<uint8_t> frames(int count) { return dvFrames(count); }
    IPIVREX* device() { return m_Fake; }
    WindowHandle window() { return m_Window.handle(); }

    void addDeck(const std::vector<uint8_t>& frames) {
        DeviceRecord deck{};
        deck.FormatType = STREAM_DV;
        deck.Bus = BUS_AVC;
        m_Fake->setDeviceList({deck});
        m_Fake->setVideoFormatType(STREAM_DV);
        m_Fake->setVideoSystem(1);
        m_Fake->setDeviceType(1);
        m_Fake->setDeckMode(DECK_PLAY);
        m_Frames = frames;
        m_Delivered = 0;
    }
    void deliver(int count) {
        for (int i = 0; i < count; ++i, ++m_Delivered)
            m_Fake->feed(
                std::span(m_Frames).subspan(m_Delivered * contract::DV_FRAME_625, contract::DV_FRAME_625));
    }

private:
    plat::RecordingWindow m_Window;
    testsupport::FakePivrex* m_Fake;
    std::vector<uint8_t> m_Frames;
    size_t m_Delivered = 0;
};

}  // namespace contracttest

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Real, DeviceObjectContract, contracttest::RealDeviceObject);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, DeviceObjectContract, contracttest::FakeDeviceObject);
}  // namespace contract
