// One producer thread and one consumer thread on the same buffer: every byte, sample boundary and
// time arrives in order. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>

#include "LinearBuffer.h"
#include "Progress.h"
#include "SampleBuffer.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

constexpr size_t kSamples = 20000;

size_t SampleSizeOf(size_t i) { return (i * 7919) % 97; }  // 0..96, empty samples too
uint8_t SampleByteOf(size_t i, size_t k) { return uint8_t(i * 31 + k); }

MediaBufferParams Params() {
    MediaBufferParams p;
    p.m_prefInputBufferSize = 96;
    p.m_prefOutputBufferSize = 96;
    p.m_numberOfFrames = 5;
    return p;
}

// What each side has handed over, for the other to wait on while the buffer is full or empty.
struct Handovers {
    testsupport::Progress put;
    testsupport::Progress taken;
};

// Puts samples 0..kSamples-1, the last one with the end mark. A byte queue may lend less room
// than a sample needs: the sample then goes in pieces, the time on the first.
void Produce(MediaBuffer& buffer, Handovers& handovers) {
    for (size_t i = 0; i < kSamples; ++i) {
        size_t done = 0;
        do {
            MediaData in;
            const Status s = handovers.taken.retryWhile(UMC_ERR_NOT_ENOUGH_BUFFER,
                                                        [&] { return buffer.LockInputBuffer(&in); });
            ASSERT_EQ(s, UMC_OK);
            const size_t n = std::min(in.GetBufferSize(), SampleSizeOf(i) - done);
            for (size_t k = 0; k < n; ++k) in.GetDataPointer()[k] = SampleByteOf(i, done + k);
            in.SetDataSize(n);
            in.SetTime(done == 0 ? double(i) : kTimeUnknown);
            done += n;
            const bool last = i + 1 == kSamples && done == SampleSizeOf(i);
            ASSERT_EQ(buffer.UnLockInputBuffer(&in, last ? UMC_ERR_END_OF_STREAM : UMC_OK), UMC_OK);
            handovers.put.step();
        } while (done < SampleSizeOf(i));
    }
}

// Waits for data; the status once there is data or the stream ended.
Status LockOutput(MediaBuffer& buffer, MediaData& out, Handovers& handovers) {
    return handovers.put.retryWhile(UMC_ERR_NOT_ENOUGH_DATA, [&] { return buffer.LockOutputBuffer(&out); });
}

}  // namespace

TEST(SampleBufferThreaded, SamplesCrossThreadsWhole) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    SampleBuffer buffer;
    auto p = Params();
    ASSERT_EQ(buffer.Init(&p), UMC_OK);
    Handovers handovers;
    std::thread producer([&] { Produce(buffer, handovers); });
    size_t i = 0;
    MediaData out;
    Status s;
    while ((s = LockOutput(buffer, out, handovers)) == UMC_OK) {
        ASSERT_EQ(out.GetTime(), double(i));
        ASSERT_EQ(out.GetDataSize(), SampleSizeOf(i));
        for (size_t k = 0; k < SampleSizeOf(i); ++k) ASSERT_EQ(out.GetDataPointer()[k], SampleByteOf(i, k));
        // Every other sample is looked at first and handed back untouched.
        if (i % 2 == 0) {
            ASSERT_EQ(buffer.UnLockOutputBuffer(&out, OutputUnlock::Keep), UMC_OK);
            ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
            ASSERT_EQ(out.GetTime(), double(i));
        }
        out.SetDataSize(0);
        ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
        handovers.taken.step();
        ++i;
    }
    producer.join();
    EXPECT_EQ(s, UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(i, kSamples);
}

TEST(LinearBufferThreaded, BytesAndTimesCrossThreadsInOrder) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    LinearBuffer buffer;
    auto p = Params();
    ASSERT_EQ(buffer.Init(&p), UMC_OK);
    Handovers handovers;
    std::thread producer([&] { Produce(buffer, handovers); });
    // The consumer takes the stream in its own amounts; each sample's first byte carries its time.
    size_t sample = 0;
    size_t within = 0;
    size_t take = 1;
    MediaData out;
    Status s;
    auto skipEmpty = [&] {
        while (sample < kSamples && within == SampleSizeOf(sample)) {
            ++sample;
            within = 0;
        }
    };
    skipEmpty();
    while ((s = LockOutput(buffer, out, handovers)) == UMC_OK) {
        ASSERT_LT(sample, kSamples);
        ASSERT_EQ(out.GetTime(), within == 0 ? double(sample) : kTimeUnknown);
        size_t n = std::min(out.GetDataSize(), take);
        take = take % 150 + 13;
        for (size_t k = 0; k < n; ++k) {
            ASSERT_EQ(out.GetDataPointer()[k], SampleByteOf(sample, within)) << sample << " " << within;
            ++within;
            ASSERT_TRUE(k + 1 == n || within < SampleSizeOf(sample)) << "data ran past a timed piece";
        }
        out.MoveDataPointer(n);
        ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
        handovers.taken.step();
        skipEmpty();
    }
    producer.join();
    EXPECT_EQ(s, UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(sample, kSamples);
}
