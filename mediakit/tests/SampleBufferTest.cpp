#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SampleBuffer.h"

using namespace UMC;

namespace {

MediaBufferParams Params(size_t size, uint32_t frames) {
    MediaBufferParams p;
    p.m_prefInputBufferSize = size;
    p.m_prefOutputBufferSize = size;
    p.m_numberOfFrames = frames;
    return p;
}

// Puts one sample of `size` bytes, each byte `fill`, with its times and frame type.
Status Put(MediaBuffer& buffer, size_t size, uint8_t fill, double start = kTimeUnknown,
           FrameType type = NONE_PICTURE, Status streamStatus = UMC_OK) {
    MediaData in;
    if (Status s = buffer.LockInputBuffer(&in); s != UMC_OK) return s;
    if (size > in.GetBufferSize()) return UMC_ERR_NOT_ENOUGH_BUFFER;
    std::memset(in.GetDataPointer(), fill, size);
    in.SetDataSize(size);
    in.SetTime(start, start + 1);
    in.SetFrameType(type);
    return buffer.UnLockInputBuffer(&in, streamStatus);
}

struct SampleBufferFixture : ::testing::Test {
    SampleBuffer buffer;
    void SetUp() override {
        auto p = Params(100, 4);
        ASSERT_EQ(buffer.Init(&p), UMC_OK);
    }
};

}  // namespace

TEST(SampleBuffer, InitRefusesMissingOrEmptyParameters) {
    SampleBuffer buffer;
    MediaData d;
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(buffer.Init(nullptr), UMC_ERR_NULL_PTR);
    auto noSize = Params(0, 4);
    EXPECT_EQ(buffer.Init(&noSize), UMC_ERR_INIT);
    auto noFrames = Params(100, 0);
    EXPECT_EQ(buffer.Init(&noFrames), UMC_ERR_INIT);
    EXPECT_TRUE(buffer.IsKindOf("MediaBuffer"));
}

TEST_F(SampleBufferFixture, SamplesComeOutInOrderInPlaceWithTimesAndType) {
    MediaData in;
    ASSERT_EQ(buffer.LockInputBuffer(&in), UMC_OK);
    EXPECT_GE(in.GetBufferSize(), 100u);
    uint8_t* written = in.GetDataPointer();
    written[0] = 0x5A;
    in.SetDataSize(1);
    in.SetTime(2.0, 2.5);
    in.SetFrameType(I_PICTURE);
    ASSERT_EQ(buffer.UnLockInputBuffer(&in), UMC_OK);
    ASSERT_EQ(Put(buffer, 50, 7, 3.0, P_PICTURE), UMC_OK);

    MediaData out;
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataPointer(), written);  // no copy
    EXPECT_EQ(out.GetDataSize(), 1u);
    EXPECT_EQ(out.GetTime(), 2.0);
    EXPECT_EQ(out.GetFrameType(), I_PICTURE);
    // Data left and the pointer unmoved: nothing was consumed, so the sample is still the next.
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 1u);
    out.MoveDataPointer(1);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);

    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 50u);
    EXPECT_EQ(out.GetDataPointer()[49], 7);
    EXPECT_EQ(out.GetTime(), 3.0);
    EXPECT_EQ(out.GetFrameType(), P_PICTURE);
}

// The queued bytes follow every step: they tell the player how much stream waits here.
TEST_F(SampleBufferFixture, PartlyConsumedSampleKeepsItsRestAndTimes) {
    ASSERT_EQ(Put(buffer, 10, 1, 4.0), UMC_OK);
    ASSERT_EQ(Put(buffer, 30, 2, 5.0), UMC_OK);
    EXPECT_EQ(buffer.GetQueuedBytes(), 40u);
    MediaData out;
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    uint8_t* start = out.GetDataPointer();
    out.MoveDataPointer(4);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(buffer.GetQueuedBytes(), 36u);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataPointer(), start + 4);
    EXPECT_EQ(out.GetDataSize(), 6u);
    EXPECT_EQ(out.GetTime(), 4.0);
    out.SetDataSize(0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(buffer.GetQueuedBytes(), 30u);
    ASSERT_EQ(buffer.Reset(), UMC_OK);
    EXPECT_EQ(buffer.GetQueuedBytes(), 0u);
    EXPECT_EQ(buffer.LockOutputBuffer(&out), UMC_ERR_NOT_ENOUGH_DATA);
}

// A round that produced nothing still makes a sample; a consumer that only looks at it must be
// able to leave it in place, and one that is done with it must be able to drop it.
TEST_F(SampleBufferFixture, EmptySampleIsKeptOnlyWhenSaidAndReleasedOtherwise) {
    ASSERT_EQ(Put(buffer, 0, 0, 1.0), UMC_OK);
    ASSERT_EQ(Put(buffer, 3, 9, 2.0), UMC_OK);
    MediaData out;
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 0u);
    EXPECT_EQ(out.GetTime(), 1.0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out, OutputUnlock::Keep), UMC_OK);  // handed back untouched
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetTime(), 1.0);  // still the next sample
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetTime(), 2.0);
    EXPECT_EQ(out.GetDataSize(), 3u);
    // A whole sample handed back with Keep stays too.
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out, OutputUnlock::Keep), UMC_OK);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetTime(), 2.0);
}

// An idle producer commits an empty sample each round; in a row they are one, so they never fill
// the records and the next real sample does not wait behind them.
TEST_F(SampleBufferFixture, EmptySamplesInARowAreOne) {
    ASSERT_EQ(Put(buffer, 3, 1, 1.0), UMC_OK);
    for (int round = 0; round < 100; ++round) ASSERT_EQ(Put(buffer, 0, 0, 2.0 + round), UMC_OK);
    ASSERT_EQ(Put(buffer, 4, 2, 200.0), UMC_OK);
    EXPECT_EQ(buffer.GetSampleCount(), 3u);
    const double expected[] = {1.0, 2.0, 200.0};
    for (double time : expected) {
        MediaData out;
        ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
        EXPECT_EQ(out.GetTime(), time);
        out.SetDataSize(0);  // used up
        ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    }
}

TEST_F(SampleBufferFixture, FullEmptyEndAndResetTable) {
    MediaData d;
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);
    for (uint8_t i = 0; i < 4; ++i) ASSERT_EQ(Put(buffer, 100, i, i), UMC_OK);
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_NOT_ENOUGH_BUFFER);  // every record taken

    // The end mark without a record; the queued samples still come out first.
    ASSERT_EQ(buffer.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_END_OF_STREAM);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(buffer.LockOutputBuffer(&d), UMC_OK);
        EXPECT_EQ(d.GetTime(), i);
        d.SetDataSize(0);
        ASSERT_EQ(buffer.UnLockOutputBuffer(&d), UMC_OK);
    }
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_END_OF_STREAM);

    ASSERT_EQ(buffer.Reset(), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);
    ASSERT_EQ(Put(buffer, 5, 1, 9.0), UMC_OK);
    ASSERT_EQ(buffer.Reset(), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);  // reset drops samples

    // The end mark on the last sample: that sample comes out, then the end.
    ASSERT_EQ(Put(buffer, 5, 1, 7.0, NONE_PICTURE, UMC_ERR_END_OF_STREAM), UMC_OK);
    ASSERT_EQ(buffer.LockOutputBuffer(&d), UMC_OK);
    EXPECT_EQ(d.GetTime(), 7.0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&d), UMC_OK);  // size left, pointer unmoved: still queued
    ASSERT_EQ(buffer.LockOutputBuffer(&d), UMC_OK);
    d.SetDataSize(0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&d), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_END_OF_STREAM);
}

TEST_F(SampleBufferFixture, MisuseIsRefusedWithoutLosingQueuedSamples) {
    MediaData d;
    EXPECT_EQ(buffer.UnLockOutputBuffer(&d), UMC_ERR_FAILED);  // nothing locked
    EXPECT_EQ(buffer.UnLockInputBuffer(&d), UMC_ERR_FAILED);
    EXPECT_EQ(buffer.UnLockInputBuffer(nullptr), UMC_ERR_NULL_PTR);
    EXPECT_EQ(buffer.LockInputBuffer(nullptr), UMC_ERR_NULL_PTR);

    ASSERT_EQ(Put(buffer, 8, 3, 1.0), UMC_OK);
    MediaData in;
    ASSERT_EQ(buffer.LockInputBuffer(&in), UMC_OK);
    in.SetDataSize(in.GetBufferSize());
    in.MoveDataPointer(1);  // data no longer where the room starts
    EXPECT_EQ(buffer.UnLockInputBuffer(&in), UMC_ERR_FAILED);

    MediaData out;
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    MediaData stranger(16);
    stranger.SetDataSize(4);
    EXPECT_EQ(buffer.UnLockOutputBuffer(&stranger), UMC_ERR_FAILED);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 8u);
    EXPECT_EQ(out.GetTime(), 1.0);

    // A producer that stops marks the end with whatever record it holds, lent room or not.
    ASSERT_EQ(buffer.UnLockInputBuffer(&in, UMC_ERR_END_OF_STREAM), UMC_OK);
    out.SetDataSize(0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&out), UMC_ERR_END_OF_STREAM);
}

// Samples of varying sizes through many wraps of the byte ring keep their bytes together and
// intact; the ring never hands out room split by the wrap.
TEST(SampleBuffer, VaryingSizesSurviveManyWraps) {
    SampleBuffer buffer;
    auto p = Params(64, 3);
    ASSERT_EQ(buffer.Init(&p), UMC_OK);
    size_t next = 0;
    size_t taken = 0;
    auto sizeOf = [](size_t i) { return (i * 37) % 65; };
    while (taken < 500) {
        while (next < taken + 3 && Put(buffer, sizeOf(next), uint8_t(next), double(next)) == UMC_OK) ++next;
        MediaData out;
        ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
        ASSERT_EQ(out.GetTime(), double(taken));
        ASSERT_EQ(out.GetDataSize(), sizeOf(taken));
        for (size_t k = 0; k < out.GetDataSize(); ++k) ASSERT_EQ(out.GetDataPointer()[k], uint8_t(taken));
        out.SetDataSize(0);
        ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
        ++taken;
    }
}
