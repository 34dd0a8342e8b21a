/*
 * Drives the device object with streaming graphs on simulated devices, each test bounded by a
 * watchdog. It opens an AV/C deck in both video systems and moves its transport. It stores an HDV
 * transport stream into a small ring until the ring wraps, and lists and opens audio devices while
 * a graph stays open. It reacts to arrival and removal notices, and checks that releasing the last
 * reference stops a running graph. Simulated devices deliver a unit only when stepped, so every
 * ring position checked below follows from an exact number of units.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceCategory.h"
#include "PivrexFixture.h"
#include "Watchdog.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using pivrextest::changeRecord;
using pivrextest::PivrexTest;
using pivrextest::STEP_TIMEOUT_MS;
using pivrextest::text;

namespace {

TEST_F(PivrexTest, OpensAnAvcDeckAndDrivesItsTransport) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    struct Case {
        bool is625;
        int system;
    };
    // Each case pairs the simulated system with the value GetVideoSystem must return: 525/60 gives
    // 0 and 625/50 gives 1.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.is625 ? "625/50" : "525/60");
        auto deck = add(c.is625 ? "Deck50" : "Deck60", SimKind::Dv, SimBus::Avc, SimAvcRole::Deck,
                        simtest::difFrames(2, c.is625));
        DeviceRecord record{};
        record.Width = 77;  // not written for DV
        device->SetFormatMask(STREAMMASK_DV);
        plat::copyBounded(record.DevicePath, DEVICE_NAME_CHARS, deck->devicePath());
        ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
        EXPECT_EQ(text(record.FriendlyName), deck->friendlyName());
        EXPECT_EQ(record.Bus, BUS_AVC);
        EXPECT_EQ(record.Width, 77);
        int value = -9;
        EXPECT_EQ(device->GetVideoFormatType(&value), S_OK);
        EXPECT_EQ(value, STREAM_DV);
        EXPECT_EQ(device->GetVideoSystem(&value), S_OK);
        EXPECT_EQ(value, c.system);
        EXPECT_EQ(device->GetDeviceType(&value), S_OK);
        EXPECT_EQ(value, 1);  // VCR
        // An AV/C deck reports itself as a VCR with deck control, and it starts in play because a
        // unit with a transport is built in play mode.
        EXPECT_EQ(device->HasDeckControl(), 1);
        EXPECT_EQ(device->GetDeckMode(&value), S_OK);
        EXPECT_EQ(value, DECK_PLAY);
        // The stop request must reach the simulated deck's transport, not only the device object's
        // own state.
        EXPECT_EQ(device->SetDeckMode(DECK_STOP), S_OK);
        EXPECT_EQ(deck->transportMode(), ED_MODE_STOP);
        EXPECT_EQ(device->GetDeckMode(&value), S_OK);
        EXPECT_EQ(value, DECK_STOP);
        // SetDeckMode(3) is refused with E_FAIL, and play is then restored so that the deck
        // streams once the graph runs.
        EXPECT_EQ(device->SetDeckMode(3), E_FAIL);
        EXPECT_EQ(device->SetDeckMode(DECK_PLAY), S_OK);

        // The time code follows the frames delivered.
        std::vector<uint8_t> ring(200'000);
        device->SetVideoRing(ring.data(), static_cast<int>(ring.size()));
        ASSERT_EQ(device->RunGraph(), S_OK);
        // The time code is read only after two units have actually been delivered into the ring.
        ASSERT_TRUE(deck->step(2, STEP_TIMEOUT_MS));
        EXPECT_EQ(device->GetTimecode(&value), S_OK);
        EXPECT_EQ(value, 0x00000001);
        // A plain deck answers no vendor-dependent command.
        uint8_t frame[AVC_FRAME_CAPACITY] = {0x01, 0xFF, 0x00, 0x0A, 0x7F, 0x52, 0xFF, 0xFF};
        int length = 8;
        EXPECT_EQ(device->SendRawCommand(frame, &length), E_FAIL);
        EXPECT_EQ(frame[0], fmt::AVC_RESPONSE_NOT_IMPLEMENTED);
        // The device is closed and removed so that the second pass opens a graph on its own deck
        // only.
        device->CloseDevice();
        provider->removeDevice(deck);
    }
}

TEST_F(PivrexTest, HdvUnitNeedsTheTransportMaskAndStoresPlainPackets) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    const auto ts = simtest::tsPackets(40, 4, 2'700'000);
    auto camera = add("HDV", SimKind::Hdv, SimBus::Avc, SimAvcRole::Camera, ts);
    DeviceRecord record{};
    // With only the DV mask set, an HDV unit is not opened, and the failed open leaves no graph
    // behind.
    device->SetFormatMask(STREAMMASK_DV);
    EXPECT_EQ(device->OpenVideoDevice(&record), E_FAIL);
    EXPECT_EQ(device->HasGraph(), 0);
    device->SetFormatMask(STREAMMASK_DV | STREAMMASK_MPEG2TS);
    ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
    int value = 0;
    device->GetVideoSystem(&value);
    // The transport-stream format comes into effect only once both masks are set.
    EXPECT_EQ(value, 2);  // not asked for transport streams
    device->GetDeviceType(&value);
    EXPECT_EQ(value, 0);  // camera

    // The ring holds exactly 25 packets of 188 bytes, which is 4700 bytes.
    std::vector<uint8_t> ring(188 * 25);
    device->SetVideoRing(ring.data(), static_cast<int>(ring.size()));
    ASSERT_EQ(device->RunGraph(), S_OK);
    EXPECT_EQ(device->GetVideoWritePos(), 0);
    // After 5 units of 4 packets, 20 packets are stored at 188 bytes each (3760). The byte total
    // counts 192 bytes per packet (3840), so the 4-byte prefixes are counted but not stored.
    ASSERT_TRUE(camera->step(5, STEP_TIMEOUT_MS));  // 20 packets of 4 per unit
    EXPECT_EQ(device->GetVideoWritePos(), 20 * 188);
    EXPECT_EQ(device->GetVideoTotalBytes(), 20 * 192);
    EXPECT_EQ(0, std::memcmp(ring.data(), ts.data(), 20 * 188));
    // Two more units bring the count to 28 packets. The first 25 fill the ring, and the last 3
    // start a second lap: the write position is 3 × 188, the wrap count is 1, and the ring starts
    // with packets 25 to 27 of the source.
    ASSERT_TRUE(camera->step(2, STEP_TIMEOUT_MS));
    EXPECT_EQ(device->GetVideoWritePos(), 3 * 188);
    EXPECT_EQ(device->GetVideoWrapCount(), 1);
    EXPECT_EQ(0, std::memcmp(ring.data(), ts.data() + 25 * 188, 3 * 188));
    // That each run installs the ring afresh is the device-object contract's.
}

TEST_F(PivrexTest, AudioListingOpeningByNamePartAndListingLeavesTheGraphAlone) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    SimDeviceConfig cam;
    cam.section = cam.name = "Cam";
    cam.kind = SimKind::Yuy2;
    cam.bus = SimBus::Usb;
    cam.width = 16;
    cam.height = 4;
    cam.frameRate = 25;
    cam.speed = 0;
    cam.loop = true;
    // The video source holds two 16×4 YUY2 frames at 2 bytes per pixel. The audio source is 3840
    // bytes, and it is what makes the provider offer a separate "Cam Audio" device.
    cam.source = folder.write("cam.yuy2", std::vector<uint8_t>(16 * 4 * 2 * 2, 0x42));
    cam.audioSource = folder.write("cam.pcm", std::vector<uint8_t>(1920 * 2, 0x07));
    auto video = provider->addDevice(cam);
    ASSERT_TRUE(video);
    auto camAudio = provider->find("Cam Audio");
    add("Line In", SimKind::Pcm, SimBus::Usb, SimAvcRole::None, std::vector<uint8_t>(1920, 0x01));
    // Both devices are stepped, so nothing is delivered until the test calls step.
    video->setStepped(true);
    camAudio->setStepped(true);

    DeviceRecord record{};
    device->SetFormatMask(STREAMMASK_YUV422 | STREAMMASK_MJPEG);
    ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
    EXPECT_EQ(record.Width, 16);
    EXPECT_EQ(record.Height, 4);
    EXPECT_EQ(record.FrameRate, 25.0);
    // Channels is set to 99 so the test can see that GetAudioFormat overwrites it: before any
    // audio open, the subtype and channels come back zeroed. The probe result likewise reads -1
    // until an audio device is opened.
    StreamFormatRecord format{};
    format.Channels = 99;
    ASSERT_EQ(device->GetAudioFormat(&format), S_OK);  // before any audio open
    EXPECT_EQ(format.AudioSubtype, GUID_NULL);
    EXPECT_EQ(format.Channels, 0);
    int probe = 5;
    device->GetAudioProbeResult(&probe);
    EXPECT_EQ(probe, -1);

    DeviceRecord audio{};
    // Opening audio by the video device's friendly name picks its companion "Cam Audio", which has
    // no device path and runs 2 channels at 48000 Hz. The probe result then becomes 0.
    ASSERT_EQ(device->OpenAudioDevice(&audio, record.FriendlyName), S_OK);
    EXPECT_EQ(text(audio.FriendlyName), u"Cam Audio");
    EXPECT_EQ(audio.DevicePath[0], 0);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SamplesPerSec, 48000);
    device->GetAudioProbeResult(&probe);
    EXPECT_EQ(probe, 0);
    EXPECT_EQ(device->IsAudioConnected(), 1);
    EXPECT_EQ(device->OpenAudioDevice(&audio, u"Cam"), S_OK);  // the branch stands already

    // Audio devices: only PCM inputs, no path, their wave-in ids; listing twice frees the first array.
    DeviceRecord* list = nullptr;
    // A second argument of 1 lists audio devices and returns their count: the two PCM inputs, in
    // wave-in id order. An argument of 0 lists video devices. Each listing frees the previous
    // array, so the caller deletes only the last one.
    ASSERT_EQ(device->GetDeviceList(&list, 1), 2);
    EXPECT_EQ(text(list[0].FriendlyName), u"Cam Audio");
    EXPECT_EQ(text(list[1].FriendlyName), u"Line In");
    EXPECT_EQ(list[0].DevicePath[0], 0);
    EXPECT_EQ(list[0].WaveInID, 0);
    EXPECT_EQ(list[1].WaveInID, 1);
    EXPECT_EQ(list[1].FormatType, 0);
    ASSERT_EQ(device->GetDeviceList(&list, 0), 1);
    EXPECT_EQ(list[0].FormatType, STREAM_YUV422);
    EXPECT_EQ(list[0].Bus, BUS_USB);
    // A listing leaves the frame size unfilled, unlike an open.
    EXPECT_EQ(list[0].Width, 0);  // not filled by a listing
    delete[] list;

    // The open graph still streams what it was opened with, into both rings.
    ASSERT_EQ(device->GetAudioFormat(&format), S_OK);
    EXPECT_EQ(format.AudioSubtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(format.Channels, 2);
    EXPECT_EQ(format.SamplesPerSec, 48000);
    EXPECT_EQ(format.BitsPerSample, 16);
    std::vector<uint8_t> videoRing(10'000), audioRing(10'000);
    device->SetVideoRing(videoRing.data(), static_cast<int>(videoRing.size()));
    device->SetAudioRing(audioRing.data(), static_cast<int>(audioRing.size()));
    ASSERT_EQ(device->RunGraph(), S_OK);
    ASSERT_TRUE(video->step(1, STEP_TIMEOUT_MS));
    ASSERT_TRUE(camAudio->step(1, STEP_TIMEOUT_MS));
    // One stepped video unit is a single frame of 16 × 4 × 2 = 128 bytes. One audio unit is 1920
    // bytes.
    EXPECT_EQ(device->GetVideoWritePos(), 16 * 4 * 2);
    EXPECT_EQ(videoRing[0], 0x42);
    EXPECT_EQ(device->GetAudioWritePos(), 1920);
    EXPECT_EQ(audioRing[0], 0x07);
}

TEST_F(PivrexTest, NotificationsActOnlyForTheOpenDevice) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    auto deck = add("A", SimKind::Dv, SimBus::Avc, SimAvcRole::Deck, simtest::difFrames(2, false));
    ASSERT_EQ(device->RegisterDeviceNotify(), S_OK);
    device->SetFormatMask(STREAMMASK_DV);
    DeviceRecord record{};
    ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
    std::vector<uint8_t> ring(500'000);
    device->SetVideoRing(ring.data(), static_cast<int>(ring.size()));
    ASSERT_EQ(device->RunGraph(), S_OK);
    ASSERT_TRUE(deck->step(1, STEP_TIMEOUT_MS));

    // Returns the last message the notify window recorded. When none was recorded, it fails the
    // expectation and returns an empty record instead of reading past the end.
    auto lastChange = [&] {
        const auto messages = window.messages();
        EXPECT_FALSE(messages.empty());
        return messages.empty() ? plat::RecordedMessage{} : messages.back();
    };
    int action = -1;
    // Another device arrives and leaves: the open graph runs on.
    auto other = add("B", SimKind::Dv, SimBus::Usb, SimAvcRole::None, simtest::difFrames(1, false));
    auto arrival = lastChange();
    EXPECT_EQ(arrival.message, WM_DEVICECHANGE);
    EXPECT_EQ(arrival.wParam, DBT_DEVICEARRIVAL);
    EXPECT_EQ(arrival.deviceName, other->devicePath());
    auto header = changeRecord(arrival.deviceName);
    // A notice about some other device path leaves the open graph alone (action 0).
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEARRIVAL, &header, &action, &record, nullptr), S_OK);
    EXPECT_EQ(action, 0);
    provider->removeDevice(other);
    EXPECT_EQ(lastChange().wParam, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEREMOVECOMPLETE, &header, &action, &record, nullptr),
              S_OK);
    EXPECT_EQ(action, 0);
    ASSERT_TRUE(deck->step(1, STEP_TIMEOUT_MS));
    // Two 120000-byte DV frames have now been delivered in total, the one before the other device
    // came and went and the one after. This shows the graph kept running.
    EXPECT_EQ(device->GetVideoWritePos(), 240'000);

    // The open device announced again (any case): the graph is rebuilt and runs again.
    std::u16string upper = text(record.DevicePath);
    // The path is upper-cased to show that matching the open device ignores ASCII letter case.
    for (auto& ch : upper) ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
    header = changeRecord(upper);
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEARRIVAL, &header, &action, &record, nullptr), S_OK);
    // Action 1 means the graph was rebuilt. Its ring restarts, so after one more unit the position
    // is 120000, not 360000.
    EXPECT_EQ(action, 1);
    ASSERT_TRUE(deck->step(1, STEP_TIMEOUT_MS));
    EXPECT_EQ(device->GetVideoWritePos(), 120'000);

    // Another interface class is no capture device.
    header = changeRecord(text(record.DevicePath), CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEREMOVECOMPLETE, &header, &action, &record, nullptr),
              S_OK);
    EXPECT_EQ(action, 0);
    EXPECT_EQ(device->HasGraph(), 1);

    // The open device leaves: closed.
    provider->removeDevice(deck);
    header = changeRecord(lastChange().deviceName);
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEREMOVECOMPLETE, &header, &action, &record, nullptr),
              S_OK);
    // Removal of the open device closes it (action 2), with no graph left and no video open. A
    // null header is refused with E_POINTER.
    EXPECT_EQ(action, 2);
    EXPECT_EQ(device->HasGraph(), 0);
    EXPECT_EQ(device->IsVideoOpen(), 0);
    EXPECT_EQ(device->OnDeviceChangeNotify(DBT_DEVICEARRIVAL, nullptr, &action, &record, nullptr), E_POINTER);
}

TEST_F(PivrexTest, ReleaseStopsARunningGraph) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    auto deck = add("R", SimKind::Dv, SimBus::Avc, SimAvcRole::Camera, simtest::difFrames(2, false));
    deck->setStepped(false);  // as fast as it goes
    // A second instance outside the fixture, so that its final Release can be observed directly.
    IPIVREX* other = nullptr;
    ASSERT_EQ(ICreateInstanceIPivrex(&other), S_OK);
    other->SetNotifyWindow(window.handle());
    other->SetFormatMask(STREAMMASK_DV);
    DeviceRecord record{};
    ASSERT_EQ(other->OpenVideoDevice(&record), S_OK);
    std::vector<uint8_t> ring(300'000);
    other->SetVideoRing(ring.data(), static_cast<int>(ring.size()));
    ASSERT_EQ(other->RunGraph(), S_OK);
    // Release returns 0, so this was the last reference.
    EXPECT_EQ(other->Release(), 0u);
    const uint64_t delivered = deck->deliveredUnits();
    deck->setStepped(true);
    // Back in stepped mode, no unit arrives within 20 ms and the delivered count stays put,
    // because releasing the instance stopped its streaming.
    EXPECT_FALSE(deck->step(1, 20));  // no streaming thread is left to deliver
    EXPECT_EQ(deck->deliveredUnits(), delivered);
}

}  // namespace
