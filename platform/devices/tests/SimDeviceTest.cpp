/*
 * Exercises the simulated device provider end to end through a fixture that gives each test a
 * fresh provider and a temporary folder of source files. Streaming tests put a device's source
 * filter and a collecting sink into a Rig of their own. Several tests set stepped mode before
 * running the graph, so step(n, timeout) delivers exactly n units whose bytes can be compared with
 * the file written. Other tests cover AV/C fault injection, removal, hot-plug notices, device-path
 * prefixes and configuration parsing. The tests that register a provider in the process-wide
 * ProviderRegistry remove it again by id before finishing.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "FilterGraph.h"
#include "Moniker.h"
#include "MessagePort.h"
#include "SharedTypes.h"
#include "SimProvider.h"
#include "SimSourceFilter.h"
#include "CollectingSink.h"
#include "SimStreams.h"
#include "Utf16.h"
#include "Watchdog.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::CollectingSink;
using simtest::TempFolder;
using testsupport::Watchdog;

namespace {

// Bound in milliseconds for every step and wait below; each test's Watchdog separately bounds the
// test as a whole.
constexpr uint32_t STEP_TIMEOUT_MS = 10'000;

// A device's source filter connected to a collecting sink in a graph of its own.
struct Rig {
    // Both filters are added before the connect, which joins the source's first pin to the sink's;
    // a failed connect is only recorded, and the test carries on with that rig.
    explicit Rig(std::shared_ptr<SimDevice> d) : device(std::move(d)) {
        source = std::make_shared<SimSourceFilter>(device);
        graph.addFilter(source, u"SourceDevice");
        graph.addFilter(sink, u"Sink");
        EXPECT_EQ(graph.connect(source->pins()[0], sink->pin()), S_OK);
    }
    std::shared_ptr<SimDevice> device;
    std::shared_ptr<SimSourceFilter> source;
    // Members are initialized before the constructor body runs, so the body can already add this
    // sink to the graph.
    std::shared_ptr<CollectingSink> sink = std::make_shared<CollectingSink>();
    FilterGraph graph;
};

// Section and name both take the given name, and speed is set to 0 for every device built here.
SimDeviceConfig fileDevice(const std::string& name, SimKind kind, const std::string& source, SimAvcRole avc,
                           SimBus bus = SimBus::Avc) {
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
    // The id "simtest" is also the one the hot-plug test registers and then removes from the
    // registry.
    void SetUp() override { provider = SimProvider::create("simtest"); }
    // A failure is recorded together with the provider's error text, and whatever addDevice
    // returned, null included, goes back to the caller.
    std::shared_ptr<SimDevice> add(const SimDeviceConfig& config) {
        std::string error;
        auto device = provider->addDevice(config, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }
    // Declared before provider, so the provider is destroyed before the folder holding its files.
    TempFolder folder;
    std::shared_ptr<SimProvider> provider;
};

TEST_F(SimProviderTest, DvDeckPacesFramesAndStopsAtTheEndOfItsTape) {
    Watchdog watchdog(std::chrono::seconds(60));
    struct Case {
        bool is625;
        int32_t rate;
        size_t frameSize;
    };
    // Both standards: 525-line frames are 120000 bytes at ED_RATE_2997, and 625-line frames are
    // 144000 bytes at ED_RATE_25.
    for (const Case c : {Case{false, ED_RATE_2997, 120000}, Case{true, ED_RATE_25, 144000}}) {
        const auto bytes = simtest::difFrames(3, c.is625);
        auto device = add(fileDevice(c.is625 ? "pal" : "ntsc", SimKind::Dv,
                                     folder.write(c.is625 ? "pal.dv" : "ntsc.dv", bytes), SimAvcRole::Deck));
        int32_t value = 0;
        EXPECT_EQ(device->getCapability(ED_DEVCAP_NORMAL_RATE, &value), S_OK);
        EXPECT_EQ(value, c.rate);
        EXPECT_EQ(device->mediaTypes()[0].subtype, MEDIASUBTYPE_dvsd);

        Rig rig(device);
        // Stepped mode is set before run, so frames flow only when step asks for them.
        device->setStepped(true);
        ASSERT_EQ(rig.graph.run(), S_OK);
        // Three steps take the whole three-frame tape written above.
        ASSERT_TRUE(device->step(3, STEP_TIMEOUT_MS));
        EXPECT_EQ(device->timecode(), 0x00000002u);  // the third frame: 00:00:00:02
        // The tape ends: the deck stops, nothing more comes.
        device->setStepped(false);
        EXPECT_TRUE(device->waitForTransportMode(ED_MODE_STOP, STEP_TIMEOUT_MS));
        ASSERT_EQ(rig.graph.stop(), S_OK);
        // Read only after the graph has stopped, so no further sample can be appended.
        const auto samples = rig.sink->samples();
        ASSERT_EQ(samples.size(), 3u);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i].size(), c.frameSize);
            // Frame i must match the file at offset i times frameSize; for example, the third NTSC
            // frame starts at byte 240000.
            EXPECT_EQ(0, std::memcmp(samples[i].data(), bytes.data() + i * c.frameSize, c.frameSize));
        }
        EXPECT_EQ(device->transportMode(), ED_MODE_STOP);
    }
}

TEST_F(SimProviderTest, HdvUnitsFollowPcrsAndCarryTheStridePrefix) {
    Watchdog watchdog(std::chrono::seconds(60));
    // 100 packets, which the assertions below treat as 10 units of 10 packets each.
    const auto bytes = simtest::tsPackets(100, 10, 27'000'000 / 25);
    auto config = fileDevice("hdv", SimKind::Hdv, folder.write("a.m2t", bytes), SimAvcRole::Camera);
    // Looping lets stepping continue past the file's end and start again at its first packet.
    config.loop = true;
    auto device = add(config);
    EXPECT_EQ(device->mediaTypes()[0].subtype, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE);

    Rig rig(device);
    device->setStepped(true);
    ASSERT_EQ(rig.graph.run(), S_OK);
    ASSERT_TRUE(device->step(12, STEP_TIMEOUT_MS));  // one lap of 10 units and two more
    rig.graph.stop();
    std::vector<uint8_t> stored;
    for (const auto& sample : rig.sink->samples()) {
        // Each packet is stored as 192 bytes, a 4-byte prefix followed by the 188-byte packet; the
        // loop below keeps only the packet.
        ASSERT_EQ(sample.size() % 192, 0u);
        // Each unit starts at a PCR packet and runs up to the next.
        EXPECT_EQ(sample.size(), 10 * 192u);
        for (size_t at = 0; at < sample.size(); at += 192) stored.insert(stored.end(), sample.begin() + at + 4, sample.begin() + at + 192);
    }
    // 12 units times 10 packets gives 120 packets, which is 22560 bytes.
    ASSERT_EQ(stored.size(), 120 * 188u);
    // The first 100 packets must equal the whole file.
    EXPECT_EQ(0, std::memcmp(stored.data(), bytes.data(), bytes.size()));
    EXPECT_EQ(0, std::memcmp(stored.data() + bytes.size(), bytes.data(), 20 * 188));  // looped
}

TEST_F(SimProviderTest, ReplayGivesTheSameBytesEveryTime) {
    Watchdog watchdog(std::chrono::seconds(60));
    const std::string file = folder.write("r.m2t", simtest::tsPackets(64, 8, 900'000));
    std::vector<std::vector<uint8_t>> runs;
    for (int run = 0; run < 2; ++run) {
        // Each run uses a new, differently named device that reads the same file.
        auto device = add(fileDevice("r" + std::to_string(run), SimKind::Hdv, file, SimAvcRole::Deck));
        Rig rig(device);
        device->setStepped(true);
        rig.graph.run();
        ASSERT_TRUE(device->step(8, STEP_TIMEOUT_MS));
        rig.graph.stop();
        std::vector<uint8_t> all;
        for (const auto& s : rig.sink->samples()) all.insert(all.end(), s.begin(), s.end());
        runs.push_back(std::move(all));
    }
    // The whole samples are compared, so the stride prefixes must match as well as the payload.
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(SimProviderTest, RewindAndPlayStartTheTapeOver) {
    Watchdog watchdog(std::chrono::seconds(60));
    auto device = add(fileDevice("deck", SimKind::Dv, folder.write("d.dv", simtest::difFrames(4, false)), SimAvcRole::Deck));
    Rig rig(device);
    device->setStepped(true);
    rig.graph.run();
    // Two of the tape's four frames are delivered.
    ASSERT_TRUE(device->step(2, STEP_TIMEOUT_MS));
    EXPECT_EQ(device->putMode(ED_MODE_STOP), S_OK);
    EXPECT_FALSE(device->step(1, 50));  // STOP delivers nothing
    // REW and then PLAY are issued before the next step, so that step yields the tape's first
    // frame.
    EXPECT_EQ(device->putMode(ED_MODE_REW), S_OK);
    EXPECT_EQ(device->putMode(ED_MODE_PLAY), S_OK);
    ASSERT_TRUE(device->step(1, STEP_TIMEOUT_MS));
    rig.graph.stop();
    const auto samples = rig.sink->samples();
    // Two samples from before the stop, plus the one delivered after the rewind.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[2][100], 1);  // the first frame again
    EXPECT_EQ(device->timecode(), 0u);
}

TEST_F(SimProviderTest, UsbSourcesEndTheirStream) {
    Watchdog watchdog(std::chrono::seconds(60));
    SimDeviceConfig config = fileDevice("cam", SimKind::Yuy2, "", SimAvcRole::None, SimBus::Usb);
    config.width = 8;
    config.height = 2;
    // 8×2 pixels at 2 bytes each makes 32-byte frames; three frames give 96 bytes, plus 5 bytes
    // that form no frame.
    config.source = folder.write("cam.yuy2", std::vector<uint8_t>(8 * 2 * 2 * 3 + 5, 0x80));
    // 48000*4/100 is 1920 bytes per period, written twice to make 3840 bytes.
    config.audioSource = folder.write("cam.pcm", std::vector<uint8_t>(48000 * 4 / 100 * 2, 0x01));
    auto device = add(config);
    // A device on the USB bus answers no AV/C.
    EXPECT_FALSE(device->hasAvc());
    ASSERT_EQ(device->mediaTypes().size(), 2u);
    EXPECT_EQ(device->mediaTypes()[1].formattype, FORMAT_VideoInfo2);
    // The audio source is its own device, named after the camera with " Audio" appended.
    auto audio = provider->find("cam Audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->mediaTypes()[0].subtype, MEDIASUBTYPE_PCM);

    // Nothing is stepped here, so each source runs to the end of its file and each sink then sees
    // the stream end.
    Rig video(device), sound(audio);
    video.graph.run();
    sound.graph.run();
    EXPECT_TRUE(video.sink->waitEnded(STEP_TIMEOUT_MS));
    EXPECT_TRUE(sound.sink->waitEnded(STEP_TIMEOUT_MS));
    video.graph.stop();
    sound.graph.stop();
    EXPECT_EQ(video.sink->samples().size(), 3u);  // the trailing 5 bytes are no frame
    ASSERT_EQ(sound.sink->samples().size(), 2u);  // 10 ms periods
    EXPECT_EQ(sound.sink->samples()[0].size(), 1920u);
}

TEST_F(SimProviderTest, FaultsAndAGoneDevice) {
    auto device = add(fileDevice("k", SimKind::Dv, folder.write("k.dv", simtest::difFrames(1, false)), SimAvcRole::Kessa));
    std::vector<uint8_t> query = {0x01, 0xFF, 0x00, 0x0A, 0x7F, 0x52, 0xFF, 0xFF};
    std::array<uint8_t, AVC_FRAME_CAPACITY> answer{};
    size_t length = 0;
    // After this call the next three transactions fail, report busy and answer with a wrong echo,
    // in that order; the fourth is answered normally.
    device->injectFaults({1, 1, 1});
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Failed);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Busy);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Answered);
    EXPECT_NE(answer[2], 0x00);  // the echo is wrong
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Answered);
    EXPECT_EQ(answer[7], 3);

    int32_t mode = 0;
    // Only the first count is set: one getMode fails, and the one after it succeeds.
    device->injectFaults({1, 0, 0});
    EXPECT_EQ(device->getMode(&mode), E_FAIL);
    EXPECT_EQ(device->getMode(&mode), S_OK);

    // The device object stays reachable after removal, but the calls below report it as gone.
    ASSERT_TRUE(provider->removeDevice(device));
    EXPECT_FALSE(device->present());
    EXPECT_EQ(device->getMode(&mode), E_FAIL);
    EXPECT_EQ(device->avcTransaction(query, answer, &length), AvcOutcome::Failed);
    SimSourceFilter filter(device);
    EXPECT_EQ(filter.run(), VFW_E_DEVICE_GONE);
}

TEST_F(SimProviderTest, HotPlugIsAnnouncedOnlyWhenEnumerationAgrees) {
    Watchdog watchdog(std::chrono::seconds(60));
    // Registration lets enumerateCategory see this provider's devices while the handler runs.
    ProviderRegistry::instance().add(provider->descriptor());
    // What a window sees when it lists the devices on each notification.
    std::mutex lock;
    std::vector<std::pair<uint64_t, bool>> seen;  // event, the named device was listed
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [&](const plat::Message& m) {
        const auto* record = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
        std::vector<Moniker> devices;
        bool listed = false;
        for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}) {
            enumerateCategory(category, &devices);
            for (auto& d : devices) {
                std::u16string path;
                d.readString("DevicePath", &path);
                // The record's name is compared as text of at most 256 characters against each
                // listed device's path.
                listed = listed || path == plat::fixedText(record->Name, 256);
            }
        }
        std::lock_guard l(lock);
        seen.emplace_back(m.wParam, listed);
        EXPECT_EQ(m.message, WM_DEVICECHANGE);
        EXPECT_EQ(record->DeviceType, DBT_DEVTYP_DEVICEINTERFACE);
        EXPECT_EQ(record->ClassGuid, KSCATEGORY_CAPTURE);
        return int64_t(0);
    });
    // The window registers for capture-class events, while a null window is refused with handle 0.
    const uint64_t handle = DeviceNotifier::instance().registerWindow(port->handle(), KSCATEGORY_CAPTURE);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(DeviceNotifier::instance().registerWindow(nullptr, KSCATEGORY_CAPTURE), 0u);

    auto device = add(fileDevice("plug", SimKind::Dv, folder.write("p.dv", simtest::difFrames(1, false)), SimAvcRole::Camera));
    provider->removeDevice(device);
    // Unregistering before the second add means "unseen" produces no event at all.
    EXPECT_TRUE(DeviceNotifier::instance().unregister(handle));
    add(fileDevice("unseen", SimKind::Dv, folder.write("u.dv", simtest::difFrames(1, false)), SimAvcRole::Camera));
    ProviderRegistry::instance().remove("simtest");

    std::lock_guard l(lock);
    // Exactly two events are expected: the arrival with the device already listed, and the removal
    // with it no longer listed.
    EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, bool>>{{DBT_DEVICEARRIVAL, true}, {DBT_DEVICEREMOVECOMPLETE, false}}));
}

TEST_F(SimProviderTest, DevicePathsNameTheirBus) {
    struct Case {
        SimBus bus;
        const char16_t* prefix;
    };
    // Each bus gets its own path prefix, and only the avc bus has AV/C.
    for (const Case c : {Case{SimBus::Avc, u"\\\\?\\avc#"}, Case{SimBus::Usb, u"\\\\?\\usb#"}, Case{SimBus::Other, u"\\\\?\\oth"}}) {
        auto config = fileDevice("d", SimKind::Dv, folder.write("b.dv", simtest::difFrames(1, false)), SimAvcRole::Deck, c.bus);
        auto device = add(config);
        EXPECT_EQ(device->devicePath().substr(0, std::u16string_view(c.prefix).size()), c.prefix);
        EXPECT_EQ(device->hasAvc(), c.bus == SimBus::Avc);
    }
    // A PCM device is expected to have an interface name but no device path.
    auto pcm = fileDevice("mic", SimKind::Pcm, folder.write("m.pcm", std::vector<uint8_t>(400)), SimAvcRole::None, SimBus::Usb);
    auto device = add(pcm);
    EXPECT_TRUE(device->devicePath().empty());
    EXPECT_FALSE(device->interfaceName().empty());
    const auto audio = provider->enumerate(CLSID_AudioInputDeviceCategory);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_FALSE(audio[0].devicePath);
    EXPECT_EQ(audio[0].waveInId, 0);
}

TEST(SimConfig, ReadsDevicesFromTheIniFile) {
    plat::IniFile ini;
    // Bad (bus pci) and Slow (speed -1) are rejected, which leaves three devices and two errors.
    // "BUS=avc" still sets the bus, so key case does not matter.
    ini.parse(
        "[Deck]\nname=Studio Deck\nBUS=avc\nKind=DV\nSource=tapes/a.dv\nSpeed=0\nLoop=1\n"
        "[Cam]\nBus=usb\nKind=mjpeg\nWidth=640\nHeight=480\nFrameRate=25\nAvc=deck\n"
        "[Box]\nBus=avc\nKind=dv\nAvc=Kessa\nFirmware=3.01C\n"
        "[Bad]\nBus=pci\n"
        "[Slow]\nKind=dv\nSpeed=-1\n");
    // A relative Source is joined to the base folder: "tapes/a.dv" becomes "/srv/sim/tapes/a.dv".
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
    // FrameRate=25 is what makes is50Hz true here.
    EXPECT_TRUE(cam.is50Hz());
    EXPECT_EQ(config.devices[2].avc, SimAvcRole::Kessa);
    EXPECT_EQ(config.devices[2].firmware, "3.01C");
}

TEST(SimConfig, EnvironmentRegistersTheProvider) {
    TempFolder folder;
    folder.write("d.dv", simtest::difFrames(1, true));
    const std::vector<uint8_t> ini_text = [] {
        // CRLF line ends, which the parser must accept.
        const std::string t = "[Deck]\r\nBus=avc\r\nKind=dv\r\nSource=d.dv\r\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }();
    const std::string ini = folder.write("sim.ini", ini_text);
    // The variable is set only around registration and unset right after.
    setenv(SIM_ENVIRONMENT_VARIABLE, ini.c_str(), 1);
    ASSERT_TRUE(registerSimFromEnvironment(ProviderRegistry::instance()));
    unsetenv(SIM_ENVIRONMENT_VARIABLE);
    std::vector<Moniker> devices;
    EXPECT_EQ(enumerateCategory(CLSID_VideoInputDeviceCategory, &devices), S_OK);
    // The provider is removed before the assertions below, so a failing ASSERT cannot leave it
    // registered.
    ProviderRegistry::instance().remove("sim");
    ASSERT_EQ(devices.size(), 1u);
    std::u16string name;
    EXPECT_EQ(devices[0].readString("FriendlyName", &name), S_OK);
    EXPECT_EQ(name, u"Deck");
    ASSERT_TRUE(environmentSimProvider());
    EXPECT_EQ(environmentSimProvider()->find("Deck")->mediaTypes()[0].format.size(), 88u);
}

}  // namespace
