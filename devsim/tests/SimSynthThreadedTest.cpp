// Devices without a Source file send a stream the generator synthesised.
#include <gtest/gtest.h>

#include "CollectingSink.h"
#include "FilterGraph.h"
#include "SimProvider.h"
#include "SimSourceFilter.h"
#include "Watchdog.h"

using namespace plat::devices;
using namespace plat::devices::sim;

namespace {

// Each case builds a device of one kind with no Source, so its stream is synthesised. The graph
// then runs for exactly two stepped frames, and each collected sample must pass that kind's check.
TEST(SimSynth, EveryKindIsSynthesisedWithoutASourceFile) {
    // Bounds the whole test at 120 s, so a step that never finishes fails the test instead of
    // hanging it.
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    auto provider = SimProvider::create("synthtest");
    struct Case {
        SimKind kind;
        const char* name;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    const Case cases[] = {
        {SimKind::Dv, "dv",
         [](const std::vector<uint8_t>& s) {
             // 120000 bytes is one 525/60 DV frame, which suits the 480i60 preset. The unit reader
             // test uses the same size for 525/60.
             ASSERT_EQ(s.size(), 120000u);
             EXPECT_EQ(s[0] >> 5, 0);  // header block
         }},
        {SimKind::Hdv, "hdv",
         [](const std::vector<uint8_t>& s) {
             ASSERT_EQ(s.size() % 192, 0u);
             // Each 192-byte packet is a 4-byte prefix and then a 188-byte transport packet, so
             // byte 4 of every packet must be 0x47.
             for (size_t at = 4; at < s.size(); at += 192) EXPECT_EQ(s[at], 0x47);
         }},
        {SimKind::Yuy2, "yuy2", [](const std::vector<uint8_t>& s) { EXPECT_EQ(s.size(), 64u * 48 * 2); }},
        {SimKind::Mjpeg, "mjpeg",
         [](const std::vector<uint8_t>& s) {
             ASSERT_GT(s.size(), 4u);
             EXPECT_EQ(s[0], 0xFF);
             EXPECT_EQ(s[1], 0xD8);
             EXPECT_EQ(s[s.size() - 2], 0xFF);
             EXPECT_EQ(s[s.size() - 1], 0xD9);
         }},
        {SimKind::Pcm, "pcm", [](const std::vector<uint8_t>& s) { EXPECT_EQ(s.size(), 1920u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDeviceConfig config;
        config.section = config.name = c.name;
        config.kind = c.kind;
        // DV and HDV use the AV/C bus and act as a camera; every other kind is USB with no AV/C
        // role.
        config.bus = c.kind == SimKind::Hdv || c.kind == SimKind::Dv ? SimBus::Avc : SimBus::Usb;
        config.avc = config.bus == SimBus::Avc ? SimAvcRole::Camera : SimAvcRole::None;
        config.width = 64;
        config.height = 48;
        config.frames = 2;
        config.preset = "480i60";
        config.speed = 0;
        config.companionAudio = false;
        std::string error;
        auto device = provider->addDevice(config, &error, false);
        ASSERT_TRUE(device) << error;
        // In stepped mode step(2, 30'000) below decides how many frames reach the sink, which is
        // why exactly two samples are expected.
        device->setStepped(true);
        auto source = std::make_shared<SimSourceFilter>(device);
        auto sink = std::make_shared<simtest::CollectingSink>();
        FilterGraph graph;
        graph.addFilter(source, u"s");
        graph.addFilter(sink, u"k");
        ASSERT_EQ(graph.connect(source->pins()[0], sink->pin()), S_OK);
        graph.run();
        ASSERT_TRUE(device->step(2, 30'000));
        graph.stop();
        const auto samples = sink->samples();
        // One sample for each of the two configured frames.
        ASSERT_EQ(samples.size(), 2u);
        for (const auto& s : samples) c.check(s);
    }
}

}  // namespace
