#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "EnvScope.h"
#include "ManualAudioBackend.h"
#include "Progress.h"
#include "SoundRing.h"
#include "Watchdog.h"

namespace plat {
namespace {

using namespace std::chrono_literals;

// Stands between the output and a ring: the ring plays as before, and each block the device pulls
// is a step the test can wait for.
class SignallingSource : public AudioSource {
public:
    SignallingSource(AudioOutput& output, SoundRing& ring) : m_Output(output), m_Ring(ring) {
        output.attach(this);
    }
    ~SignallingSource() override { m_Output.attach(nullptr); }
    void mixInto(uint8_t* out, size_t frames, const AudioFormat& format) override {
        m_Ring.mixInto(out, frames, format);
        m_Pulls.step();
    }
    const testsupport::Progress& pulls() const { return m_Pulls; }

private:
    AudioOutput& m_Output;
    SoundRing& m_Ring;
    testsupport::Progress m_Pulls;
};

TEST(SdlAudioOutput, NoSoundSystemFailsCleanly) {
    testsupport::Watchdog watchdog(30s);
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "no-such-driver");
    auto output = sdlAudioBackend().createOutput();
    EXPECT_EQ(output->open({2, 48000, 2}), AudioResult::NoDevice);
    EXPECT_FALSE(output->isOpen());
    EXPECT_FALSE(output->lost());
    output->close();  // harmless
}

TEST(SdlAudioOutput, DummyDriverOpensAndPlaysARing) {
    testsupport::Watchdog watchdog(30s);
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "dummy");
    auto output = sdlAudioBackend().createOutput();
    EXPECT_EQ(output->open({2, 48000, 3}), AudioResult::InvalidFormat);
    ASSERT_EQ(output->open({2, 48000, 2}), AudioResult::Ok);
    EXPECT_TRUE(output->emulated());
    EXPECT_EQ(output->format(), (AudioFormat{2, 48000, 2}));
    auto ring = SoundRing::create(*output, {2, 48000, 2}, 48000 * 4);
    std::optional<SignallingSource> source(std::in_place, *output, *ring);
    ring->play();
    // The dummy driver pulls in real time; the cursor moves once it has pulled a block.
    source->pulls().waitUntil([&] { return ring->cursors().write != 0; });
    EXPECT_FALSE(output->lost());
    source.reset();
    ring.reset();
    output->close();
    EXPECT_FALSE(output->isOpen());
}

// The disk driver writes what the ring played, in order, from its first frame: a ramp of sample
// values that a dropped, doubled or reordered block would break.
TEST(SdlAudioOutput, DiskDriverWritesWhatIsPlayed) {
    testsupport::Watchdog watchdog(30s);
    const std::string path = testing::TempDir() + "played-" + std::to_string(::getpid()) + ".raw";
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "disk");
    testsupport::EnvScope file("SDL_DISKAUDIOFILE", path.c_str());
    auto output = sdlAudioBackend().createOutput();
    EXPECT_TRUE(output->emulated());
    const AudioFormat format{2, 48000, 2};
    constexpr uint32_t kFrames = 48000 / 4;  // more than ten of the output's blocks
    std::vector<int16_t> ramp(kFrames * 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
    auto ring = SoundRing::create(*output, format, kFrames * 4);
    ring->write(0, reinterpret_cast<const uint8_t*>(ramp.data()), kFrames * 4);
    std::optional<SignallingSource> source(std::in_place, *output, *ring);
    ASSERT_EQ(output->open(format), AudioResult::Ok);
    ring->play();
    source->pulls().waitUntil([&] { return ring->cursors().playTotal >= kFrames * 4; });
    source.reset();
    ring.reset();
    output->close();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    // The output may have played silence before the ring started, and its start again after.
    const auto first = std::find(played.begin(), played.end(), int16_t(1)) - 1;
    ASSERT_GE(first, played.begin());
    ASSERT_GE(played.end() - first, ramp.end() - ramp.begin());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), first));
}

TEST(SdlAudioOutput, DiskDriverThatCannotWriteItsFileHasNoDevice) {
    testsupport::Watchdog watchdog(30s);
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "disk");
    testsupport::EnvScope file("SDL_DISKAUDIOFILE", "/nonexistent-folder/played.raw");
    auto output = sdlAudioBackend().createOutput();
    EXPECT_EQ(output->open({2, 48000, 2}), AudioResult::NoDevice);
    EXPECT_FALSE(output->isOpen());
}

TEST(PeriodicTimer, ManualTimerTicksWhenFiredAndWakesOnRequest) {
    testsupport::Watchdog watchdog(30s);
    ManualPeriodicTimer timer;
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    EXPECT_FALSE(timer.set(0, 0));
    ASSERT_TRUE(timer.set(2, 10));
    EXPECT_EQ(timer.period(), 10u);
    std::vector<PeriodicTimer::WaitResult> results;
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) results.push_back(timer.wait());
    });
    ASSERT_TRUE(timer.waitForWaits(2, 10000));  // the earlier NotSet wait counts too
    timer.fire();
    ASSERT_TRUE(timer.waitForWaits(3, 10000));
    timer.wake();
    ASSERT_TRUE(timer.waitForWaits(4, 10000));
    timer.cancel();
    waiter.join();
    EXPECT_EQ(results, (std::vector{PeriodicTimer::WaitResult::Tick, PeriodicTimer::WaitResult::Woken,
                                    PeriodicTimer::WaitResult::NotSet}));
}

TEST(PeriodicTimer, SteadyTimerTicksAndCanBeWokenAndCancelled) {
    testsupport::Watchdog watchdog(30s);
    SteadyPeriodicTimer timer;
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    ASSERT_TRUE(timer.set(0, 1));
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    ASSERT_TRUE(timer.set(60000, 60000));
    std::thread waker([&] { timer.wake(); });
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Woken);
    waker.join();
    std::thread canceller([&] { timer.cancel(); });
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::NotSet);
    canceller.join();
}

// The period is a minute: a wait that ends within the watchdog's time was ended by a block.
TEST(PeriodicTimer, FollowedOutputsBlocksAreTicks) {
    testsupport::Watchdog watchdog(30s);
    auto manual = std::make_shared<ManualAudioOutput>();
    ASSERT_EQ(manual->open({2, 48000, 2}), AudioResult::Ok);
    SteadyPeriodicTimer timer;
    timer.follow(manual);
    ASSERT_TRUE(timer.set(0, 60000));
    manual->pull(960);
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    EXPECT_EQ(timer.tickPeriods(), 1u);

    // The emulated output's own thread plays its blocks.
    testsupport::EnvScope driver("SDL_AUDIODRIVER", "dummy");
    auto emulated = sdlAudioBackend().createOutput();
    ASSERT_EQ(emulated->open({2, 48000, 2}), AudioResult::Ok);
    timer.follow(emulated);
    ASSERT_TRUE(timer.set(0, 60000));
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    emulated->close();
}

TEST(PeriodicTimer, FollowedOutputThatPlaysNothingLeavesTheClockTicking) {
    testsupport::Watchdog watchdog(30s);
    auto output = std::make_shared<ManualAudioOutput>();
    SteadyPeriodicTimer timer;
    timer.follow(output);
    ASSERT_TRUE(timer.set(0, 1));
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
    EXPECT_EQ(timer.wait(), PeriodicTimer::WaitResult::Tick);
}

TEST(PeriodicTimer, OutputForgetsATimerThatFollowsAnotherOrIsGone) {
    testsupport::Watchdog watchdog(30s);
    auto first = std::make_shared<ManualAudioOutput>();
    auto second = std::make_shared<ManualAudioOutput>();
    ASSERT_EQ(first->open({2, 48000, 2}), AudioResult::Ok);
    ASSERT_EQ(second->open({2, 48000, 2}), AudioResult::Ok);
    {
        auto timer = std::make_unique<SteadyPeriodicTimer>();
        timer->follow(first);
        timer->follow(second);
        first->pull(960);  // no longer followed: a block there is nothing to the timer
    }
    // Played after the timer is gone: the output no longer names it (AddressSanitizer would see it).
    EXPECT_EQ(second->pull(960).size(), 960u * 4);
}

}  // namespace
}  // namespace plat
