/*
 * Runs simulated devices through a FilterGraph, from a SimSourceFilter into a CollectingSink, and
 * checks the bytes delivered. In stepped mode the test releases an exact number of units with step
 * and waits for them, so counts and contents are exact. A 60-second Watchdog bounds each test. The
 * tests cover DV pacing and end of tape, removing a filter while running, HDV units split at PCRs,
 * repeatable replay, transport modes, and USB streams that end on their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CollectingSink.h"
#include "FilterGraph.h"
#include "SimProviderFixture.h"
#include "SimSourceFilter.h"
#include "Watchdog.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::CollectingSink;
using simtest::fileDevice;
using simtest::SimProviderTest;
using testsupport::Watchdog;

namespace {

// step returns false if the units do not arrive within this time.
constexpr uint32_t STEP_TIMEOUT_MS = 10'000;

// A device's source filter connected to a collecting sink in a graph of its own.
struct Rig {
    // Connects the source's first pin straight to the sink. A failed connect is reported, but the
    // Rig is still built.
    explicit Rig(std::shared_ptr<SimDevice> d) : device(std::move(d)) {
        source = std::make_shared<SimSourceFilter>(device);
        graph.addFilter(source, u"SourceDevice");
        graph.addFilter(sink, u"Sink");
        EXPECT_EQ(graph.connect(source->pins()[0], sink->pin()), S_OK);
    }
    std::shared_ptr<SimDevice> device;
    std::shared_ptr<SimSourceFilter> source;
    std::shared_ptr<CollectingSink> sink = std::make_shared<CollectingSink>();
    // Declared last, so the graph is destroyed before the filters it holds are released here.
    FilterGraph graph;
};

// Three frames per system, 120000 bytes each for NTSC and 144000 for PAL. Stepping three delivers
// the tape's frames in order; leaving stepped mode then lets the deck run off the end and stop.
TEST_F(SimProviderTest, DvDeckPacesFramesAndStopsAtTheEndOfItsTape) {
    Watchdog watchdog(std::chrono::seconds(60));
    struct Case {
        bool is625;
        int32_t rate;
        size_t frameSize;
    };
    for (const Case c : {Case{false, ED_RATE_2997, 120000}, Case{true, ED_RATE_25, 144000}}) {
        const auto bytes = simtest::difFrames(3, c.is625);
        auto device = add(fileDevice(c.is625 ? "pal" : "ntsc", SimKind::Dv,
                                     folder.write(c.is625 ? "pal.dv" : "ntsc.dv", bytes), SimAvcRole::Deck));
        int32_t value = 0;
        EXPECT_EQ(device->getCapability(ED_DEVCAP_NORMAL_RATE, &value), S_OK);
        EXPECT_EQ(value, c.rate);
        EXPECT_EQ(device->mediaTypes()[0].subtype, MEDIASUBTYPE_dvsd);

        Rig rig(device);
        device->setStepped(true);
        ASSERT_EQ(rig.graph.run(), S_OK);
        ASSERT_TRUE(device->step(3, STEP_TIMEOUT_MS));
        EXPECT_EQ(device->timecode(), 0x00000002u);  // the third frame: 00:00:00:02
        // The tape ends: the deck stops, nothing more comes.
        device->setStepped(false);
        EXPECT_TRUE(device->waitForTransportMode(ED_MODE_STOP, STEP_TIMEOUT_MS));
        ASSERT_EQ(rig.graph.stop(), S_OK);
        const auto samples = rig.sink->samples();
        ASSERT_EQ(samples.size(), 3u);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i].size(), c.frameSize);
            // Sample i must equal the tape from byte i * frameSize; for PAL, the second sample is
            // bytes 144000 to 288000.
            EXPECT_EQ(0, std::memcmp(samples[i].data(), bytes.data() + i * c.frameSize, c.frameSize));
        }
        EXPECT_EQ(device->transportMode(), ED_MODE_STOP);
    }
}

TEST_F(SimProviderTest, AFilterFedByARunningSourceStaysInTheGraphUntilItStops) {
    Watchdog watchdog(std::chrono::seconds(60));
    auto device = add(fileDevice("deck", SimKind::Dv, folder.write("deck.dv", simtest::difFrames(2, false)),
                                 SimAvcRole::Deck));
    Rig rig(device);
    device->setStepped(true);
    ASSERT_EQ(rig.graph.run(), S_OK);
    // The streaming thread delivers to the peer it started with: a sink taken out now would
    // still be fed, after the graph dropped it.
    EXPECT_EQ(rig.graph.removeFilter(rig.sink.get()), VFW_E_NOT_STOPPED);
    // The refused removal leaves the connection in place.
    EXPECT_EQ(rig.sink->pin()->connectedTo(), rig.source->pins()[0]);
    ASSERT_TRUE(device->step(1, STEP_TIMEOUT_MS));
    ASSERT_EQ(rig.graph.stop(), S_OK);
    EXPECT_EQ(rig.sink->samples().size(), 1u);
    // Once stopped, removal succeeds and disconnects the source's pin.
    EXPECT_EQ(rig.graph.removeFilter(rig.sink.get()), S_OK);
    EXPECT_EQ(rig.source->pins()[0]->connectedTo(), nullptr);
}

// tsPackets(100, 10, 27000000 / 25) writes ten PES of ten packets each, with a PCR on the first
// packet of each, one 25th of a second apart. With loop set, 12 units are one lap plus two units
// from the start.
TEST_F(SimProviderTest, HdvUnitsFollowPcrsAndCarryTheStridePrefix) {
    Watchdog watchdog(std::chrono::seconds(60));
    const auto bytes = simtest::tsPackets(100, 10, 27'000'000 / 25);
    auto config = fileDevice("hdv", SimKind::Hdv, folder.write("a.m2t", bytes), SimAvcRole::Camera);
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
        ASSERT_EQ(sample.size() % 192, 0u);
        // Each unit starts at a PCR packet and runs up to the next.
        EXPECT_EQ(sample.size(), 10 * 192u);
        // Each 192-byte packet is a 4-byte prefix and a 188-byte transport packet; dropping the
        // prefixes rebuilds the file.
        for (size_t at = 0; at < sample.size(); at += 192)
            stored.insert(stored.end(), sample.begin() + at + 4, sample.begin() + at + 192);
    }
    // 12 units of 10 packets give 120 * 188 = 22560 bytes.
    ASSERT_EQ(stored.size(), 120 * 188u);
    EXPECT_EQ(0, std::memcmp(stored.data(), bytes.data(), bytes.size()));
    // The last 2 units, 20 packets, must repeat the file's start.
    EXPECT_EQ(0, std::memcmp(stored.data() + bytes.size(), bytes.data(), 20 * 188));  // looped
}

// Two fresh devices on one file, each stepped 8 units of 8 packets, must deliver identical bytes.
TEST_F(SimProviderTest, ReplayGivesTheSameBytesEveryTime) {
    Watchdog watchdog(std::chrono::seconds(60));
    const std::string file = folder.write("r.m2t", simtest::tsPackets(64, 8, 900'000));
    std::vector<std::vector<uint8_t>> runs;
    for (int run = 0; run < 2; ++run) {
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
    EXPECT_EQ(runs[0], runs[1]);
}

// Two frames play, then STOP, REW and PLAY; the next frame must be the tape's first again, with
// timecode back at 0.
TEST_F(SimProviderTest, RewindAndPlayStartTheTapeOver) {
    Watchdog watchdog(std::chrono::seconds(60));
    auto device = add(fileDevice("deck", SimKind::Dv, folder.write("d.dv", simtest::difFrames(4, false)),
                                 SimAvcRole::Deck));
    Rig rig(device);
    device->setStepped(true);
    rig.graph.run();
    ASSERT_TRUE(device->step(2, STEP_TIMEOUT_MS));
    EXPECT_EQ(device->putMode(ED_MODE_STOP), S_OK);
    EXPECT_FALSE(device->step(1, 50));  // STOP delivers nothing
    EXPECT_EQ(device->putMode(ED_MODE_REW), S_OK);
    EXPECT_EQ(device->putMode(ED_MODE_PLAY), S_OK);
    ASSERT_TRUE(device->step(1, STEP_TIMEOUT_MS));
    rig.graph.stop();
    const auto samples = rig.sink->samples();
    ASSERT_EQ(samples.size(), 3u);
    // difFrames fills each frame with its number, and the first frame's is 1.
    EXPECT_EQ(samples[2][100], 1);  // the first frame again
    EXPECT_EQ(device->timecode(), 0u);
}

// Not stepped: both streams run freely until their sinks see the end.
TEST_F(SimProviderTest, UsbSourcesEndTheirStream) {
    Watchdog watchdog(std::chrono::seconds(60));
    SimDeviceConfig config = fileDevice("cam", SimKind::Yuy2, "", SimAvcRole::None, SimBus::Usb);
    config.width = 8;
    config.height = 2;
    // An 8 by 2 YUY2 frame is 8 * 2 * 2 = 32 bytes, so 101 bytes hold three frames and 5 stray
    // bytes.
    config.source = folder.write("cam.yuy2", std::vector<uint8_t>(8 * 2 * 2 * 3 + 5, 0x80));
    // 48000 * 4 / 100 = 1920 bytes per period, and the file holds two periods.
    config.audioSource = folder.write("cam.pcm", std::vector<uint8_t>(48000 * 4 / 100 * 2, 0x01));
    auto device = add(config);
    EXPECT_FALSE(device->hasAvc());
    ASSERT_EQ(device->mediaTypes().size(), 2u);
    EXPECT_EQ(device->mediaTypes()[1].formattype, FORMAT_VideoInfo2);
    // The audio source becomes a device of its own, named after the camera with " Audio" added.
    auto audio = provider->find("cam Audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->mediaTypes()[0].subtype, MEDIASUBTYPE_PCM);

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

}  // namespace
