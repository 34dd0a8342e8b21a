// Cutting a pushed stream into 200 ms portions of whole units, per kind, and the separate PCM by
// the same slots; then pushing them on the clock at a speed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DvStreamGenerator.h"
#include "FakeClock.h"
#include "SharedTypes.h"
#include "StreamPortions.h"
#include "StreamPusher.h"
#include "TsPacket.h"
#include "TsStreamGenerator.h"

namespace decoderun {
namespace {

struct Cut {
    size_t slot;
    size_t length;
};

std::vector<Cut> cutsOf(const PortionPlan& plan) {
    std::vector<Cut> cuts;
    size_t next = 0;
    for (const Portion& p : plan.portions) {
        EXPECT_EQ(p.offset, next) << "portions leave a gap or overlap";
        next = p.offset + p.length;
        cuts.push_back({p.slot, p.length});
    }
    return cuts;
}

void expectCuts(const PortionPlan& plan, const std::vector<Cut>& expected) {
    const std::vector<Cut> cuts = cutsOf(plan);
    ASSERT_EQ(cuts.size(), expected.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(cuts[i].slot, expected[i].slot) << "portion " << i;
        EXPECT_EQ(cuts[i].length, expected[i].length) << "portion " << i;
    }
}

std::vector<uint8_t> dv(streamgen::DvSystem system, int frames) {
    streamgen::DvStreamOptions options;
    options.system = system;
    options.frames = frames;
    return streamgen::DvStreamGenerator(options).generate();
}

TEST(StreamPortions, DvPortionsHoldTheFramesThatStartInTheirSlot) {
    // 525/60 frames last 33.37 ms: six start in each of the first slots. 625/50 frames last 40 ms:
    // five, the frame at exactly 200 ms going to the second slot. Bytes after the last whole frame go
    // with the last portion.
    const struct {
        streamgen::DvSystem system;
        int frames;
        size_t frameBytes;
        std::vector<size_t> framesPerPortion;
        int width, height;
    } cases[] = {
        {streamgen::DvSystem::System525_60, 13, 120000, {6, 6, 1}, 720, 480},
        {streamgen::DvSystem::System625_50, 12, 144000, {5, 5, 2}, 720, 576},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> stream = dv(c.system, c.frames);
        ASSERT_EQ(stream.size(), c.frameBytes * c.frames);
        stream.resize(stream.size() + 1000, 0xAB);
        const PortionPlan plan = planPortions(DECODER_STREAM_DV, stream, 0, {});
        std::vector<Cut> expected;
        for (size_t i = 0; i < c.framesPerPortion.size(); ++i)
            expected.push_back({i, c.framesPerPortion[i] * c.frameBytes});
        expected.back().length += 1000;
        expectCuts(plan, expected);
        EXPECT_EQ(plan.pictureWidth, c.width);
        EXPECT_EQ(plan.pictureHeight, c.height);
    }
    // Bytes that are no DV still reach the library, cut by the 525/60 frame size.
    const std::vector<uint8_t> garbage(250000, 0x5A);
    const PortionPlan plan = planPortions(DECODER_STREAM_DV, garbage, 0, {});
    expectCuts(plan, {{0, 250000}});
    EXPECT_EQ(plan.pictureWidth, 0);
}

TEST(StreamPortions, TransportStreamsGoAtTheRateOfTheirClockReferences) {
    streamgen::TsStreamOptions options;
    options.gops = 4;
    options.muxRate = 25'000'000;
    const std::vector<uint8_t> ts = streamgen::TsStreamGenerator(options).generate();
    ASSERT_FALSE(ts.empty());
    const PortionPlan plan = planPortions(DECODER_STREAM_MPEG2TS, ts, 0, {});
    ASSERT_GE(plan.portions.size(), 3u);
    const double bytesPerPortion = 25'000'000 / 8.0 * kPortionSeconds;
    for (size_t i = 0; i + 1 < plan.portions.size(); ++i) {
        EXPECT_EQ(plan.portions[i].length % fmt::kTsPacketSize, 0u);
        EXPECT_NEAR(static_cast<double>(plan.portions[i].length), bytesPerPortion, bytesPerPortion * 0.02)
            << i;
    }
    EXPECT_NEAR(plan.seconds, static_cast<double>(ts.size()) * 8 / 25'000'000, 0.05);

    // Packets without clock references: HDV's nominal 25 Mbit/s.
    std::vector<uint8_t> plain(fmt::kTsPacketSize * 10000, 0xFF);
    for (size_t at = 0; at < plain.size(); at += fmt::kTsPacketSize) {
        const uint8_t header[] = {0x47, 0x1F, 0xFF, 0x10};
        std::memcpy(&plain[at], header, sizeof header);
    }
    const PortionPlan nominal = planPortions(DECODER_STREAM_MPEG2TS, plain, 0, {});
    ASSERT_FALSE(nominal.portions.empty());
    EXPECT_NEAR(static_cast<double>(nominal.portions[0].length), bytesPerPortion, fmt::kTsPacketSize);
}

// An MPEG-2 pack header with the given system clock reference base.
std::vector<uint8_t> PackHeader(uint64_t scr) {
    return {0x00,
            0x00,
            0x01,
            0xBA,
            static_cast<uint8_t>(0x44 | (scr >> 30 & 7) << 3 | (scr >> 28 & 3)),
            static_cast<uint8_t>(scr >> 20),
            static_cast<uint8_t>((scr >> 15 & 0x1F) << 3 | 0x04 | (scr >> 13 & 3)),
            static_cast<uint8_t>(scr >> 5),
            static_cast<uint8_t>((scr & 0x1F) << 3 | 0x04),
            0x01,
            0x01,
            0x89,
            0xC3,
            0xF8};
}

// A program stream pushed as the transport-stream kind: at the rate of its packs' clock references,
// not at HDV's nominal rate.
TEST(StreamPortions, ProgramStreamsGoAtTheRateOfTheirPacks) {
    std::vector<uint8_t> ps(1'000'000, 0xFF);
    const std::vector<uint8_t> first = PackHeader(90000), last = PackHeader(90000 * 3);
    std::copy(first.begin(), first.end(), ps.begin());
    std::copy(last.begin(), last.end(), ps.end() - 2048);
    const PortionPlan plan = planPortions(DECODER_STREAM_MPEG2TS, ps, 0, {});
    // 2 s between the packs, 1,000,000 - 2,048 bytes apart.
    EXPECT_NEAR(plan.seconds, 2.0 * 1'000'000 / (1'000'000 - 2048), 0.01);
}

TEST(StreamPortions, PicturesAndTheirPcmShareTheSlots) {
    constexpr size_t kPcmSlot = 38400;         // 200 ms of 48 kHz stereo 16-bit
    const StreamShape tenPerSecond{8, 2, 10};  // 32-byte YUY2 pictures, two per slot
    const std::vector<uint8_t> yuv(32 * 5);
    const PortionPlan plan = planPortions(DECODER_STREAM_YUV422, yuv, 2 * kPcmSlot + 100, tenPerSecond);
    expectCuts(plan, {{0, 64}, {1, 64}, {2, 32}});
    EXPECT_EQ(plan.portions[0].pcmLength, kPcmSlot);
    EXPECT_EQ(plan.portions[1].pcmOffset, kPcmSlot);
    EXPECT_EQ(plan.portions[2].pcmLength, 100u);
    EXPECT_EQ(plan.pictureWidth, 8);

    // Two pictures a second: slots without a picture push nothing, and their PCM goes with the next
    // picture; PCM past the last picture's slot is left out.
    const PortionPlan slow =
        planPortions(DECODER_STREAM_YUV422, std::vector<uint8_t>(32 * 3), 20 * kPcmSlot, {8, 2, 2});
    expectCuts(slow, {{0, 32}, {2, 32}, {5, 32}});  // pictures at 0, 0.5 and 1.0 s
    EXPECT_EQ(slow.portions[1].pcmOffset, kPcmSlot);
    EXPECT_EQ(slow.portions[1].pcmLength, 2 * kPcmSlot);
    EXPECT_EQ(slow.portions[2].pcmOffset + slow.portions[2].pcmLength, 6 * kPcmSlot);

    // Motion-JPEG pictures begin at each start of image; bytes before the first go with it.
    std::vector<uint8_t> mjpeg = {0x00, 0x01};
    for (int i = 0; i < 3; ++i) mjpeg.insert(mjpeg.end(), {0xFF, 0xD8, 0xFF, 0xE0, 0x11, 0x22, 0xFF, 0xD9});
    expectCuts(planPortions(DECODER_STREAM_MJPEG, mjpeg, 0, tenPerSecond), {{0, 18}, {1, 8}});
}

TEST(StreamPusher, PushesEachSlotAtItsTimeForTheSpeed) {
    std::vector<Portion> portions;
    for (size_t slot : {0, 1, 2, 3, 5}) portions.push_back(Portion{slot, slot * 10, 10});
    const struct {
        double speed;
        std::vector<int> pushedAtMs;
    } cases[] = {
        {1, {0, 200, 400, 600, 1000}},
        {2, {0, 100, 200, 300, 500}},
        {0.5, {0, 400, 800, 1200, 2000}},
        {0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        plat::FakeClock clock(5000);
        StreamPusher pusher(portions, c.speed, clock);
        pusher.start();
        std::vector<int> pushedAt;
        std::vector<size_t> slots;
        for (int ms = 0; ms <= 2100; ms += 10) {
            if (ms == 0) {
                EXPECT_EQ(pusher.nextDueInNs(), 0);
            }
            pusher.pushDue([&](const Portion& p) {
                pushedAt.push_back(ms);
                slots.push_back(p.slot);
            });
            clock.advanceMs(10);
        }
        EXPECT_EQ(pushedAt, c.pushedAtMs) << "speed " << c.speed;
        EXPECT_EQ(slots, (std::vector<size_t>{0, 1, 2, 3, 5})) << "speed " << c.speed;
        EXPECT_TRUE(pusher.finished());
        EXPECT_FALSE(pusher.nextDueInNs());
    }
    // Between pushes it says how long until the next.
    plat::FakeClock clock;
    StreamPusher pusher(portions, 1, clock);
    pusher.start();
    pusher.pushDue([](const Portion&) {});
    clock.advanceMs(150);
    EXPECT_EQ(pusher.nextDueInNs(), 50'000'000);
    EXPECT_EQ(pusher.lastPushNs(), clock.nanoseconds() - 150'000'000);
}

}  // namespace
}  // namespace decoderun
