// Bytes that are not what the stream kind says, pushed through the decoder object: the build
// fails or the preview goes on (blue back), and stopping and destroying always return.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DecoderContext.h"
#include "DvStreamGenerator.h"
#include "RecordingWindow.h"
#include "Watchdog.h"

namespace player::test {
namespace {

using namespace std::chrono_literals;

// Each byte is the low 8 bits of one draw from a generator seeded with `seed`, so a given seed
// always yields the same bytes and a failing case repeats exactly.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Builds `frames` generated DV frames back to back, each written into its own frameSize-long slice
// of one buffer.
std::vector<uint8_t> DvFrames(int frames) {
    streamgen::DvStreamOptions options;
    options.frames = frames;
    streamgen::DvStreamGenerator generator(options);
    std::vector<uint8_t> bytes(generator.frameSize() * frames);
    for (int i = 0; i < frames; ++i)
        generator.nextFrame(
            std::span<uint8_t>(bytes).subspan(i * generator.frameSize(), generator.frameSize()));
    return bytes;
}

// `first` is the push a stream is built from; `then` is pushed only after a successful build, and
// an empty `then` skips that push.
struct GarbageCase {
    const char* name;
    int kind;  // DecoderStreamType
    std::vector<uint8_t> first;
    std::vector<uint8_t> then;
};

// Each case pushes a first block, plays and pushes a second block only if the stream was built,
// then stops and destroys; the watchdog bounds all five cases together.
TEST(GarbageInput, FailsOrPlaysOnButNeverHangs) {
    testsupport::Watchdog watchdog(120s);
    const std::vector<uint8_t> dv = DvFrames(4);
    const GarbageCase cases[] = {
        {"random bytes as DV", 2, RandomBytes(300000, 1), RandomBytes(300000, 2)},
        {"half a DV frame", 2, std::vector<uint8_t>(dv.begin(), dv.begin() + 72000), {}},
        {"DV declared as a transport stream", 1, dv, dv},
        {"DV followed by random bytes", 2, dv, RandomBytes(400000, 3)},
        {"random bytes as packed YUV", 3, RandomBytes(200000, 4), RandomBytes(200000, 5)},
    };
    for (const GarbageCase& c : cases) {
        SCOPED_TRACE(c.name);
        plat::RecordingWindow notify;
        // A fresh context and player for every case, so nothing one case leaves behind reaches the
        // next.
        decoder::DecoderContext context(std::make_unique<AVSync>(), plat::systemClock(), false);
        ASSERT_EQ(context.Create(notify.handle(), nullptr, 0x8003, nullptr, 0, 0), 1);
        context.SetStreamType(c.kind, nullptr);
        // The return of the first push must agree with what GetStreamingInit reports afterwards.
        const int built = context.SetStream(c.first.data(), static_cast<int>(c.first.size()), nullptr, 0);
        EXPECT_EQ(built, context.GetStreamingInit());
        if (built == 1) {
            EXPECT_EQ(context.PlayStream(), 1);
            if (!c.then.empty())
                context.SetStream(c.then.data(), static_cast<int>(c.then.size()), nullptr, 0);
        }
        // Stop and Destroy run whether the build failed or succeeded; the test requires that both
        // return.
        context.Stop();
        EXPECT_EQ(context.Destroy(), 1);
        // After Destroy the player must not still be playing, even after a case whose data never
        // built.
        EXPECT_FALSE(context.Player().IsPlaying());
    }
}

}  // namespace
}  // namespace player::test
