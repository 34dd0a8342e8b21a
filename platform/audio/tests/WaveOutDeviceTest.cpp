/*
 * These tests drive a WaveOutDevice over a shared ManualAudioOutput. The fixture opens the device
 * with a callback that records each finished header, then queues caller-owned sample buffers
 * through prepare and write. Pulling frames from the output shows what was played. Headers play in
 * queue order and reach the callback only once all their frames are consumed, after which the
 * flags, the position and the queued count are checked. Other tests cover pause and restart, the
 * 32-bit volume word, the playback rate, reset and close, and refused headers and opens.
 */
#include "WaveOutDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ManualAudioBackend.h"
#include "PcmSamples.h"

namespace plat {
namespace {

// Frame i holds (first + i, -(first + i)).
std::vector<int16_t> stereoRamp(size_t frames, int16_t first) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < frames; ++i) s.insert(s.end(), {int16_t(first + i), int16_t(-(first + i))});
    return s;
}

struct WaveOutDeviceTest : ::testing::Test {
    std::shared_ptr<ManualAudioOutput> output = std::make_shared<ManualAudioOutput>();
    // Filled by the device's callback, in the order headers finish.
    std::vector<WaveHeader*> finished;
    std::vector<std::vector<int16_t>> buffers;
    // Headers live behind unique_ptr and each buffer's heap block survives the outer vector
    // growing, so the references and data pointers given to the device stay valid.
    std::vector<std::unique_ptr<WaveHeader>> headers;
    std::unique_ptr<WaveOutDevice> device;  // last: its reset finishes the headers above

    void SetUp() override {
        // The callback captures this; because device is destroyed first, finished is still alive
        // when its reset reports the last headers.
        device = WaveOutDevice::open(output, kStereo16, [this](WaveHeader& h) { finished.push_back(&h); });
        ASSERT_NE(device, nullptr);
    }
    WaveHeader& Queue(std::vector<int16_t> samples) {
        buffers.push_back(std::move(samples));
        headers.push_back(std::make_unique<WaveHeader>());
        WaveHeader& h = *headers.back();
        h.data = reinterpret_cast<uint8_t*>(buffers.back().data());
        // The length is in bytes, two per 16-bit sample.
        h.bufferLength = uint32_t(buffers.back().size() * 2);
        // Each header is prepared before it is written; HeaderRefusals shows that writing an
        // unprepared header is refused.
        EXPECT_EQ(device->prepare(h), AudioResult::Ok);
        EXPECT_EQ(device->write(h), AudioResult::Ok);
        return h;
    }
    std::vector<int16_t> Pull(size_t frames) { return samplesOf(output->pull(frames)); }
};

TEST_F(WaveOutDeviceTest, PlaysHeadersInOrderThenSilence) {
    WaveHeader& a = Queue(stereoRamp(3, 1));
    WaveHeader& b = Queue(stereoRamp(2, 100));
    EXPECT_EQ(Pull(2), stereoRamp(2, 1));
    // Two of a's three frames have been played, so a is neither reported nor marked done yet.
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(a.flags & WaveHeader::kDone, 0u);
    std::vector<int16_t> expected = stereoRamp(1, 3);
    const std::vector<int16_t> second = stereoRamp(2, 100);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), 4, 0);  // nothing queued: silence, and the position stands
    EXPECT_EQ(Pull(5), expected);
    EXPECT_EQ(finished, (std::vector<WaveHeader*>{&a, &b}));
    EXPECT_EQ(a.flags & (WaveHeader::kDone | WaveHeader::kInQueue), WaveHeader::kDone);
    // The position counts only frames taken from headers, 3 + 2, not the two silent frames pulled
    // after them.
    EXPECT_EQ(device->position(), 5u);
    EXPECT_EQ(device->queued(), 0u);
}

TEST_F(WaveOutDeviceTest, PauseHoldsThePosition) {
    Queue(stereoRamp(4, 1));
    Pull(1);
    device->pause();
    // While paused the output plays silence and the header's next frame, frame 2, waits.
    EXPECT_EQ(Pull(3), std::vector<int16_t>(6, 0));
    EXPECT_EQ(device->position(), 1u);
    device->restart();
    EXPECT_EQ(Pull(3), stereoRamp(3, 2));
}

TEST_F(WaveOutDeviceTest, VolumeWordScalesEachChannel) {
    struct Case {
        uint32_t word;
        std::vector<int16_t> played;  // of the frame (1000, -1000)
    };
    const Case cases[] = {
        {0xFFFFFFFF, {1000, -1000}},
        {0x0000FFFF, {1000, 0}},    // left level low, right high
        {0x80008000, {500, -500}},  // 0x8000 / 65535 of each, rounded
        {0x00000000, {0, 0}},
    };
    for (const Case& c : cases) {
        device->setVolume(c.word);
        // Each case queues its own one-frame header, so the pulled frame shows the word just set.
        Queue({1000, -1000});
        EXPECT_EQ(Pull(1), c.played) << std::hex << c.word;
        EXPECT_EQ(device->volume(), c.word);
    }
}

TEST_F(WaveOutDeviceTest, PlaybackRateStepsThroughTheQueue) {
    EXPECT_EQ(device->setPlaybackRate(0), AudioResult::InvalidFormat);
    // A refused rate leaves the normal rate in place.
    EXPECT_EQ(device->playbackRate(), WaveOutDevice::kNormalRate);
    ASSERT_EQ(device->setPlaybackRate(0x20000), AudioResult::Ok);  // twice as fast
    Queue(stereoRamp(3, 1));
    Queue(stereoRamp(3, 4));  // frames 4..6 continue the ramp across the header boundary
    std::vector<int16_t> expected;
    for (int16_t v : {1, 3, 5}) expected.insert(expected.end(), {v, int16_t(-v)});
    // At twice the speed, frames 1, 3 and 5 are heard and six frames are used, crossing from the
    // first header into the second.
    EXPECT_EQ(Pull(3), expected);
    EXPECT_EQ(device->position(), 6u);
    ASSERT_EQ(device->setPlaybackRate(0x8000), AudioResult::Ok);  // half speed: each frame twice
    Queue(stereoRamp(2, 7));
    EXPECT_EQ(Pull(4), (std::vector<int16_t>{7, -7, 7, -7, 8, -8, 8, -8}));
}

TEST_F(WaveOutDeviceTest, ResetFinishesTheQueueAndCloseWaitsForIt) {
    WaveHeader& a = Queue(stereoRamp(4, 1));
    WaveHeader& b = Queue(stereoRamp(4, 1));
    Pull(2);
    device->pause();
    // close refuses while headers are queued, and the output stays open.
    EXPECT_FALSE(device->close());  // headers still queued
    EXPECT_TRUE(output->isOpen());
    device->reset();
    EXPECT_EQ(finished, (std::vector<WaveHeader*>{&a, &b}));
    // Reset reports every queued header in order, sets the position back to 0 and clears the
    // pause.
    EXPECT_EQ(device->position(), 0u);
    EXPECT_FALSE(device->paused());
    EXPECT_TRUE(device->close());
    EXPECT_FALSE(output->isOpen());
    // Once closed, the device answers NotOpen even for a header it played earlier.
    EXPECT_EQ(device->write(a), AudioResult::NotOpen);
}

TEST_F(WaveOutDeviceTest, HeaderRefusals) {
    std::vector<int16_t> samples(4);
    WaveHeader h;
    EXPECT_EQ(device->prepare(h), AudioResult::InvalidFormat);  // no buffer
    h.data = reinterpret_cast<uint8_t*>(samples.data());
    h.bufferLength = 6;  // not whole frames
    EXPECT_EQ(device->prepare(h), AudioResult::InvalidFormat);
    h.bufferLength = 8;
    EXPECT_EQ(device->write(h), AudioResult::InvalidFormat);  // not prepared
    ASSERT_EQ(device->prepare(h), AudioResult::Ok);
    ASSERT_EQ(device->write(h), AudioResult::Ok);
    // Writing a header that is still in the queue is refused.
    EXPECT_EQ(device->write(h), AudioResult::InvalidFormat);  // already queued
    // Reset lets the device give back h before this local header is destroyed.
    device->reset();                                          // before the header goes
}

TEST(WaveOutDeviceOpen, NoDeviceAndBadFormat) {
    auto output = std::make_shared<ManualAudioOutput>();
    AudioResult result = AudioResult::Ok;
    EXPECT_EQ(WaveOutDevice::open(output, AudioFormat{0, 48000, 2}, nullptr, &result), nullptr);
    EXPECT_EQ(result, AudioResult::InvalidFormat);
    output->setAvailable(false);
    EXPECT_EQ(WaveOutDevice::open(output, kStereo16, nullptr, &result), nullptr);
    EXPECT_EQ(result, AudioResult::NoDevice);
    // A null output is refused as well; the result it leaves is not checked.
    EXPECT_EQ(WaveOutDevice::open(nullptr, kStereo16, nullptr, &result), nullptr);
}

}  // namespace
}  // namespace plat
