/*
 * Runs the ALSA capture filter on its streaming thread against scripted libasound answers and
 * checks what reaches a collecting sink. Each test builds a Rig that connects the filter to the
 * sink in a graph, and queues reads with script in the order they are to be returned. It then runs
 * the graph and waits for the sink's samples or the loss flag. Finally it stops the graph and
 * checks what was opened, configured, recovered and delivered. A 60-second watchdog guards each
 * test.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "AlsaSourceFilter.h"
#include "CollectingSink.h"
#include "FilterGraph.h"
#include "LossFlag.h"
#include "ScriptedAlsa.h"
#include "Watchdog.h"

using namespace plat::devices;

namespace {

constexpr size_t FRAME_BYTES = 4;  // 16-bit stereo

// Bytes of a period of `frames` stereo frames, counting up from seed, so periods with different
// seeds differ: period(2, 1) holds 1 to 8.
std::vector<uint8_t> period(size_t frames, uint8_t seed) {
    std::vector<uint8_t> bytes(frames * FRAME_BYTES);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

struct Rig {
    Rig() {
        filter = std::make_shared<AlsaSourceFilter>(scripted.api(), "plughw:1,0", lost.callback());
        graph.addFilter(filter, u"SourceDevice");
        graph.addFilter(sink, u"AudioRingBuffer");
        // Connecting agrees the filter's 48 kHz stereo type with the sink before any test runs the
        // graph.
        EXPECT_EQ(graph.connect(filter->pins()[0], sink->pin()), S_OK);
    }
    alsatest::ScriptedAlsa scripted;
    livetest::LossFlag lost;
    std::shared_ptr<AlsaSourceFilter> filter;
    std::shared_ptr<simtest::CollectingSink> sink = std::make_shared<simtest::CollectingSink>();
    FilterGraph graph;
};

TEST(AlsaCapture, PcmAtTheAgreedFormatReachesTheSink) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    Rig rig;
    const auto first = period(960, 1);
    const auto second = period(100, 2);  // a short read hands on what came
    rig.scripted.script({first});
    rig.scripted.script({second});
    ASSERT_EQ(rig.graph.run(), S_OK);
    EXPECT_EQ(rig.scripted.openedName(), "plughw:1,0");
    EXPECT_EQ(rig.scripted.configured().rate, 48000u);
    EXPECT_EQ(rig.scripted.configured().channels, 2u);
    // 960 is 48000 divided by the filter's 50 periods a second.
    EXPECT_EQ(rig.scripted.configured().periodFrames, 960u);
    ASSERT_TRUE(rig.sink->waitSamples(2, 10000));
    ASSERT_EQ(rig.graph.stop(), S_OK);
    EXPECT_FALSE(rig.scripted.open());
    EXPECT_EQ(rig.sink->samples(), (std::vector<std::vector<uint8_t>>{first, second}));
}

TEST(AlsaCapture, AnOverrunIsRecoveredAndCountedAndCaptureGoesOn) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    Rig rig;
    const auto before = period(960, 3);
    const auto after = period(960, 4);
    rig.scripted.script({before});
    // A read answered -EPIPE is an overrun: it delivers nothing, is passed to recover and is
    // counted.
    rig.scripted.script({{}, -EPIPE});
    rig.scripted.script({after});
    rig.scripted.script({{}, -EPIPE});
    rig.scripted.script({after});
    ASSERT_EQ(rig.graph.run(), S_OK);
    ASSERT_TRUE(rig.sink->waitSamples(3, 10000));
    ASSERT_EQ(rig.graph.stop(), S_OK);
    EXPECT_EQ(rig.sink->samples(), (std::vector<std::vector<uint8_t>>{before, after, after}));
    // Both overruns reached recover with the error the read returned, and neither reported a loss.
    EXPECT_EQ(rig.scripted.recovered(), (std::vector<int>{-EPIPE, -EPIPE}));
    EXPECT_EQ(rig.filter->overruns(), 2u);
    EXPECT_EQ(rig.lost.count(), 0);
}

TEST(AlsaCapture, AnUnrecoverableErrorEndsTheStreamAndReportsTheLoss) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    Rig rig;
    const auto before = period(960, 5);
    rig.scripted.script({before});
    // The stream ends at this read, so the test waits on the loss flag rather than on a sample
    // count.
    rig.scripted.script({{}, -ENODEV});
    rig.scripted.script({period(960, 6)});  // never read: the stream has ended
    ASSERT_EQ(rig.graph.run(), S_OK);
    ASSERT_TRUE(rig.lost.wait());
    EXPECT_TRUE(rig.filter->lost());
    ASSERT_EQ(rig.graph.stop(), S_OK);
    EXPECT_EQ(rig.sink->samples(), std::vector<std::vector<uint8_t>>{before});
    EXPECT_EQ(rig.filter->overruns(), 0u);
    // Stopping the graph still closes the PCM after the stream has ended on its own.
    EXPECT_FALSE(rig.scripted.open());
}

}  // namespace
