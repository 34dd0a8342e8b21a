#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LinearBuffer.h"

using namespace UMC;

namespace {

struct LinearBufferFixture : ::testing::Test {
    LinearBuffer buffer;
    void SetUp() override {
        MediaBufferParams p;
        p.m_prefInputBufferSize = 16;
        p.m_prefOutputBufferSize = 16;
        p.m_numberOfFrames = 4;  // 64 bytes, 4 timed pieces
        ASSERT_EQ(buffer.Init(&p), UMC_OK);
    }

    // Writes `bytes` as one piece; false when it did not fit in one lock.
    bool Put(const std::vector<uint8_t>& bytes, double start = kTimeUnknown, Status streamStatus = UMC_OK) {
        MediaData in;
        if (buffer.LockInputBuffer(&in) != UMC_OK || in.GetBufferSize() < bytes.size()) return false;
        std::memcpy(in.GetDataPointer(), bytes.data(), bytes.size());
        in.SetDataSize(bytes.size());
        in.SetTime(start);
        return buffer.UnLockInputBuffer(&in, streamStatus) == UMC_OK;
    }

    // Takes up to `amount` bytes.
    std::vector<uint8_t> Take(size_t amount, double* time = nullptr) {
        MediaData out;
        if (buffer.LockOutputBuffer(&out) != UMC_OK) return {};
        if (time) *time = out.GetTime();
        size_t n = std::min(amount, out.GetDataSize());
        std::vector<uint8_t> got(out.GetDataPointer(), out.GetDataPointer() + n);
        out.MoveDataPointer(n);
        EXPECT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
        return got;
    }
};

}  // namespace

TEST_F(LinearBufferFixture, BytesComeOutInAnyAmountsWithTheTimeOfTheirPiece) {
    ASSERT_TRUE(Put({1, 2, 3, 4, 5}, 1.0));
    ASSERT_TRUE(Put({6, 7}));           // untimed: joins the piece before
    ASSERT_TRUE(Put({8, 9, 10}, 2.0));  // timed: the data stops before it
    double t = 0;
    EXPECT_EQ(Take(2, &t), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(Take(100, &t), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(t, kTimeUnknown);  // the first byte starts no timed piece
    EXPECT_EQ(Take(100, &t), (std::vector<uint8_t>{8, 9, 10}));
    EXPECT_EQ(t, 2.0);
    MediaData d;
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);
}

TEST_F(LinearBufferFixture, KeepLeavesEveryByteAndZeroSizeConsumesTheLockedData) {
    ASSERT_TRUE(Put({1, 2, 3}, 5.0));
    MediaData out;
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    out.MoveDataPointer(2);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out, OutputUnlock::Keep), UMC_OK);
    double t = 0;
    EXPECT_EQ(Take(1, &t), (std::vector<uint8_t>{1}));
    EXPECT_EQ(t, 5.0);
    ASSERT_EQ(buffer.LockOutputBuffer(&out), UMC_OK);
    out.SetDataSize(0);
    ASSERT_EQ(buffer.UnLockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&out), UMC_ERR_NOT_ENOUGH_DATA);
}

TEST_F(LinearBufferFixture, FullEmptyEndAndResetTable) {
    MediaData d;
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);
    // Four timed pieces take every time record although bytes are free.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put({uint8_t(i)}, i));
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(Take(1).size(), 1u);
    ASSERT_EQ(buffer.LockInputBuffer(&d), UMC_OK);
    ASSERT_EQ(buffer.Reset(), UMC_OK);

    // Untimed bytes fill every byte.
    size_t stored = 0;
    for (;;) {
        MediaData in;
        if (buffer.LockInputBuffer(&in) != UMC_OK) break;
        in.SetDataSize(in.GetBufferSize());
        stored += in.GetBufferSize();
        ASSERT_EQ(buffer.UnLockInputBuffer(&in), UMC_OK);
    }
    EXPECT_EQ(stored, 64u);
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(Take(10).size(), 10u);
    ASSERT_EQ(buffer.LockInputBuffer(&d), UMC_OK);
    EXPECT_EQ(d.GetBufferSize(), 10u);  // the freed head, as the tail is full
    ASSERT_EQ(buffer.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    EXPECT_EQ(buffer.LockInputBuffer(&d), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(Take(100).size(), 54u);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_END_OF_STREAM);

    ASSERT_EQ(buffer.Reset(), UMC_OK);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_NOT_ENOUGH_DATA);
    ASSERT_TRUE(Put({7}, 3.0, UMC_ERR_END_OF_STREAM));
    double t = 0;
    EXPECT_EQ(Take(1, &t), (std::vector<uint8_t>{7}));
    EXPECT_EQ(t, 3.0);
    EXPECT_EQ(buffer.LockOutputBuffer(&d), UMC_ERR_END_OF_STREAM);
}

TEST_F(LinearBufferFixture, InputPrefersRoomOfThePreferredSize) {
    // 60 of 64 bytes written and 20 read: the 4-byte tail is too small for a 16-byte piece, so
    // the 20 free bytes at the start are lent instead.
    for (int i = 0; i < 4; ++i) {
        MediaData in;
        ASSERT_EQ(buffer.LockInputBuffer(&in), UMC_OK);
        in.SetDataSize(15);
        ASSERT_EQ(buffer.UnLockInputBuffer(&in), UMC_OK);
    }
    EXPECT_EQ(Take(20).size(), 20u);
    MediaData in;
    ASSERT_EQ(buffer.LockInputBuffer(&in), UMC_OK);
    EXPECT_EQ(in.GetBufferSize(), 20u);
}
