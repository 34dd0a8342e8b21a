/*
 * Tests DSBuffer, the ring that feeds a manual audio backend. Play position advances only when a
 * test pulls frames from the fake output, so each test can check every cursor at an exact point.
 * Each test calls Init on a fresh buffer tied to a recording window, writes with CopyData or
 * WriteSilence, pulls, and then checks offsets, generation, volume and the samples heard.
 */
#include "DSBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AudioRenderFixture.h"
#include "ManualAudioBackend.h"
#include "RecordingWindow.h"

namespace UMC {
namespace {

// backend is declared before buffer, so it is built first; buffer's initializer takes it as a
// reference.
struct DSBufferTest : ::testing::Test {
    plat::ManualAudioBackend backend;
    plat::RecordingWindow window;
    DSBuffer buffer{backend};

    // Pulls the given number of output frames and returns them as 16-bit samples. For stereo,
    // Pull(512) gives 1024 samples.
    std::vector<int16_t> Pull(size_t frames) {
        auto bytes = backend.output().pull(frames);
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), bytes.size());
        return s;
    }
};

// Each failed Init leaves the buffer closed. Its getters then return the closed defaults: size 0,
// kNoPosition, a failing WriteSilence and volume 0.
TEST_F(DSBufferTest, InitFailuresCloseEverything) {
    EXPECT_EQ(buffer.Init(nullptr, 40960, 2, 48000, 2), UMC_ERR_FAILED);  // no window
    // A window is given, but a last argument of 3 instead of 2 is refused with UMC_ERR_OPEN_FAILED
    // rather than UMC_ERR_FAILED.
    EXPECT_EQ(buffer.Init(window.handle(), 40960, 2, 48000, 3), UMC_ERR_OPEN_FAILED);
    backend.output().setAvailable(false);
    EXPECT_EQ(buffer.Init(window.handle(), 40960, 2, 48000, 2), UMC_ERR_FAILED);  // no sound device
    EXPECT_FALSE(backend.output().isOpen());
    EXPECT_EQ(buffer.GetBufferSize(), 0u);
    uint32_t position = 0;
    EXPECT_EQ(buffer.GetPlayPosition(&position), UMC_ERR_FAILED);
    EXPECT_EQ(position, DSBuffer::kNoPosition);
    EXPECT_EQ(buffer.WriteSilence(0), UMC_ERR_FAILED);
    EXPECT_EQ(buffer.GetVolume(), 0.0f);
}

// The output opens with two channels, while the ring keeps all six at 2 bytes each, so one ring
// frame is 12 bytes.
TEST_F(DSBufferTest, SixChannelsPlayThroughATwoChannelOutputFromASixChannelRing) {
    ASSERT_EQ(buffer.Init(window.handle(), 122880, 6, 48000, 2), UMC_OK);
    EXPECT_EQ(backend.output().format(), (plat::AudioFormat{2, 48000, 2}));
    EXPECT_EQ(buffer.GetBufferSize(), 122880u);
    // Ring bytes and clock count the same channels.
    EXPECT_DOUBLE_EQ(buffer.GetSecondsPerByte(), 1.0 / 48000 / 2 / 6);
    EXPECT_DOUBLE_EQ(buffer.GetLatency(), DSBuffer::kEmulatedLatency);
    const auto ramp = test::Ramp(64, 6);
    uint32_t copied = 0;
    ASSERT_EQ(buffer.CopyData(static_cast<uint32_t>(ramp.size()), ramp.data(), &copied), UMC_OK);
    Pull(32);
    uint32_t write = 0;
    buffer.GetWritePosition(&write);
    // After 32 output frames are pulled, the write position reads 32 ring frames of 12 bytes, or
    // 384. The 64 frames copied would be 768.
    EXPECT_EQ(write, 32u * 12);
}

// WriteSilence only moves the write offset; playback starts with the first real data.
TEST_F(DSBufferTest, FirstDataStartsPlaybackSilenceDoesNot) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    EXPECT_EQ(buffer.WriteSilence(1024), UMC_OK);
    EXPECT_FALSE(buffer.IsPlayingYet());
    EXPECT_EQ(buffer.GetWriteOffset(), 1024u);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    ASSERT_EQ(buffer.CopyData(4096, ramp.data(), &copied), UMC_OK);
    // Only up to the ring's end; the offset wraps.
    EXPECT_EQ(copied, 3072u);
    EXPECT_EQ(buffer.GetWriteOffset(), 0u);
    EXPECT_TRUE(buffer.IsPlayingYet());
    auto heard = Pull(512);
    EXPECT_EQ(heard[0], 0);        // the silence at 0
    // 512 stereo frames are 2048 bytes. Sample 512 sits at byte 1024, where the ramp's first
    // value, 1, was written.
    EXPECT_EQ(heard[2 * 256], 1);  // the data at byte 1024
    // A zero-length copy succeeds and reports nothing copied.
    EXPECT_EQ(buffer.CopyData(0, ramp.data(), &copied), UMC_OK);
    EXPECT_EQ(copied, 0u);
}

// With a prebuffer the ring stands until data fills half of it, or until it is started; silence
// alone never starts it.
TEST_F(DSBufferTest, APrebufferedRingStartsAtHalfFullOrWhenStarted) {
    // 256 stereo frames of 4 bytes are 1024 bytes.
    const auto ramp = test::Ramp(256, 2);  // a quarter of the ring
    uint32_t copied = 0;
    // Both passes call Init again on the same buffer, so each starts from an empty ring.
    for (const bool startEarly : {false, true}) {
        SCOPED_TRACE(startEarly ? "started early" : "half full");
        ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
        buffer.SetPrebuffer(true);
        ASSERT_EQ(buffer.WriteSilence(1024), UMC_OK);
        // With only silence written, StartPlaying neither starts the ring nor leaves a start
        // pending.
        buffer.StartPlaying();
        EXPECT_FALSE(buffer.IsStartPending());
        EXPECT_FALSE(buffer.IsPlayingYet());
        ASSERT_EQ(buffer.CopyData(1023, ramp.data(), &copied), UMC_OK);  // one byte short of half
        EXPECT_TRUE(buffer.IsStartPending());
        EXPECT_FALSE(buffer.IsPlayingYet());
        EXPECT_EQ(Pull(512), std::vector<int16_t>(1024, 0));  // the output hears nothing of it yet
        if (startEarly)
            buffer.StartPlaying();
        else
            ASSERT_EQ(buffer.CopyData(1, ramp.data() + 1023, &copied), UMC_OK);
        EXPECT_FALSE(buffer.IsStartPending());
        EXPECT_TRUE(buffer.IsPlayingYet());
        auto heard = Pull(512);
        EXPECT_EQ(heard[0], 0);        // from the ring's start: the silence
        EXPECT_EQ(heard[2 * 256], 1);  // then the data
    }
}

// The data reaches 3072 bytes, past half, while paused, and StartPlaying is called too. The start
// waits until SetPaused(false), and then the ring plays from byte 0.
TEST_F(DSBufferTest, APauseWhileWaitingForThePrebufferHoldsTheStartUntilTheResume) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    buffer.SetPrebuffer(true);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    ASSERT_EQ(buffer.CopyData(1024, ramp.data(), &copied), UMC_OK);
    ASSERT_EQ(buffer.SetPaused(true), UMC_OK);
    ASSERT_EQ(buffer.CopyData(2048, ramp.data() + 1024, &copied), UMC_OK);
    buffer.StartPlaying();
    EXPECT_FALSE(buffer.IsPlayingYet());
    EXPECT_EQ(Pull(256), std::vector<int16_t>(512, 0));
    ASSERT_EQ(buffer.SetPaused(false), UMC_OK);
    EXPECT_TRUE(buffer.IsPlayingYet());
    EXPECT_FALSE(buffer.IsStartPending());
    EXPECT_EQ(Pull(1)[0], 1);
}

// SetVolume returns the previous value, and values are clamped to 0..1. After 2.0 is clamped to
// 1.0, the next call returns 1.0 as the previous value.
TEST_F(DSBufferTest, VolumeIsLinearInHundredthsOfDecibelsAndClamped) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    EXPECT_FLOAT_EQ(buffer.GetVolume(), 1.0f);
    struct Case {
        float set;
        float previous;
        float read;
    };
    const Case cases[] = {{0.5f, 1.0f, 0.5f},
                          {0.0f, 0.5f, 0.0f},
                          {-1.0f, 0.0f, 0.0f},
                          {2.0f, 0.0f, 1.0f},
                          {0.25f, 1.0f, 0.25f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(buffer.SetVolume(c.set), c.previous) << c.set;
        EXPECT_FLOAT_EQ(buffer.GetVolume(), c.read) << c.set;
    }
    // 0.5 is -5000 hundredths of a decibel: a full-scale sample plays at 10^-2.5.
    buffer.SetVolume(0.5f);
    // Eight samples are 16 bytes, four stereo frames.
    std::vector<int16_t> loud(8, 20000);
    uint32_t copied = 0;
    buffer.CopyData(16, reinterpret_cast<const uint8_t*>(loud.data()), &copied);
    EXPECT_EQ(Pull(1)[0], 63);
}

// Only the rate changes, so the same ring is retuned. The generation, write offset and single
// output open stay as they were.
TEST_F(DSBufferTest, NewRateSameChannelsRetunesTheRunningRing) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    buffer.CopyData(2048, ramp.data(), &copied);
    const uint64_t generation = buffer.GetGeneration();
    ASSERT_EQ(buffer.Reinit(2, 96000, 2), UMC_OK);
    EXPECT_EQ(buffer.GetGeneration(), generation);
    EXPECT_EQ(buffer.GetWriteOffset(), 2048u);
    EXPECT_DOUBLE_EQ(buffer.GetSecondsPerByte(), 1.0 / 96000 / 4);
    auto heard = Pull(4);
    // The output runs at 48000 while the ring is read at 96000. Output frame 1 is ring frame 2,
    // whose ramp value is 3.
    EXPECT_EQ(heard[2], 3);  // every other frame
    uint32_t write = 0;
    buffer.GetWritePosition(&write);
    // Four output frames consume eight ring frames of 4 bytes each, 32 bytes.
    EXPECT_EQ(write, 32u);
    EXPECT_EQ(backend.output().opens(), 1);
}

// A new channel count reopens the output as mono and builds a new, zeroed ring with a new
// generation. The volume set before is kept.
TEST_F(DSBufferTest, ANewRingStartsEmptyAtZeroAndKeepsTheVolume) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    buffer.SetVolume(0.75f);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    buffer.CopyData(2048, ramp.data(), &copied);
    Pull(16);
    const uint64_t generation = buffer.GetGeneration();
    // Back to the output's rate after a speed change, or another channel count: a new ring.
    ASSERT_EQ(buffer.Reinit(1, 48000, 2), UMC_OK);
    EXPECT_NE(buffer.GetGeneration(), generation);
    EXPECT_EQ(buffer.GetWriteOffset(), 0u);
    EXPECT_FALSE(buffer.IsPlayingYet());
    EXPECT_EQ(backend.output().format(), (plat::AudioFormat{1, 48000, 2}));
    EXPECT_FLOAT_EQ(buffer.GetVolume(), 0.75f);
    const int16_t one = 1000;
    // A single mono sample is 2 bytes. It plays scaled by the kept volume of 0.75, so it is
    // nonzero.
    buffer.CopyData(2, reinterpret_cast<const uint8_t*>(&one), &copied);
    auto heard = Pull(4);
    EXPECT_NE(heard[0], 0);
    EXPECT_EQ(heard[1], 0);  // zeroes, not the old ring's data
    EXPECT_EQ(heard[3], 0);
    uint32_t play = 0, write = 0;
    buffer.GetPlayPosition(&play);
    buffer.GetWritePosition(&write);
    EXPECT_EQ(play, 0u);
    // Four mono frames of 2 bytes put the write position at 8, while the play position still reads
    // 0.
    EXPECT_EQ(write, 8u);
}

// Reset stops playback, zeroes the ring and rewinds both cursors.
TEST_F(DSBufferTest, ResetStopsZeroesAndRewinds) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    buffer.CopyData(4096, ramp.data(), &copied);
    Pull(100);
    ASSERT_EQ(buffer.Reset(), UMC_OK);
    EXPECT_FALSE(buffer.IsPlayingYet());
    EXPECT_EQ(buffer.GetWriteOffset(), 0u);
    uint32_t play = 1, write = 1;
    buffer.GetPlayPosition(&play);
    buffer.GetWritePosition(&write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    // After the reset, even an unpaused buffer plays only zeroes.
    buffer.SetPaused(false);
    EXPECT_EQ(Pull(16), std::vector<int16_t>(32, 0));
}

// While paused, the output hears silence and the ring's cursors do not move.
TEST_F(DSBufferTest, PausedRingPlaysSilenceAndHoldsItsCursors) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    const auto ramp = test::Ramp(1024, 2);
    uint32_t copied = 0;
    buffer.CopyData(4096, ramp.data(), &copied);
    Pull(10);
    buffer.SetPaused(true);
    EXPECT_EQ(Pull(16), std::vector<int16_t>(32, 0));
    uint32_t play = 0;
    buffer.GetPlayPosition(&play);
    EXPECT_EQ(play, 0u);
    buffer.SetPaused(false);
    // Ten frames were heard before the pause, so the next is ramp frame index 10, value 11.
    EXPECT_EQ(Pull(1)[0], 11);  // goes on where it stopped
}

// A lost device fails position queries with kNoPosition. The next CopyData reopens the output, so
// the open count is 2, and copies all 64 bytes.
TEST_F(DSBufferTest, LostDeviceGivesNoPositionAndIsRestoredOnWrite) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    backend.output().setLost(true);
    uint32_t position = 0;
    EXPECT_EQ(buffer.GetPlayPosition(&position), UMC_ERR_FAILED);
    EXPECT_EQ(position, DSBuffer::kNoPosition);
    const auto ramp = test::Ramp(16, 2);
    uint32_t copied = 0;
    EXPECT_EQ(buffer.CopyData(64, ramp.data(), &copied), UMC_OK);
    EXPECT_EQ(copied, 64u);
    EXPECT_EQ(backend.output().opens(), 2);
    EXPECT_EQ(buffer.GetPlayPosition(&position), UMC_OK);
}

// After Close, the getters read size 0, latency 0 and 1.0 seconds per byte. A second Close still
// succeeds.
TEST_F(DSBufferTest, CloseReleasesTheOutput) {
    ASSERT_EQ(buffer.Init(window.handle(), 4096, 2, 48000, 2), UMC_OK);
    EXPECT_EQ(buffer.Close(), UMC_OK);
    EXPECT_FALSE(backend.output().isOpen());
    EXPECT_EQ(buffer.GetBufferSize(), 0u);
    EXPECT_EQ(buffer.GetLatency(), 0.0);
    EXPECT_EQ(buffer.GetSecondsPerByte(), 1.0);
    EXPECT_EQ(buffer.Close(), UMC_OK);
}

}  // namespace
}  // namespace UMC
