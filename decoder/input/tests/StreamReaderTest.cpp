/*
 * Tests a stream reader fed by pushes into two rings: a 1000-byte stream ring for the primary
 * channel and a 200-byte PCM ring for the secondary one. The reader reaches each ring through a
 * slot that a test can clear to make the ring unreachable. Each test pushes with PutData or
 * PutBoth, then checks reads, peeks, frames between the two-byte markers, moves, Reset and Close,
 * and the news that pushes, resets, stops and wakes leave for WaitForData. The expected results
 * show that the reader never hands out the last pushed byte of a ring. The ReadWithRetry tests
 * drive its retry loop with a fake clock and a counting yield callback.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FakeClock.h"
#include "InputTestBytes.h"
#include "StreamReader.h"

using namespace UMC;
using namespace inputtest;

namespace {

// A stream reader over a stream ring and a PCM ring, wrapping, as the player sets it up.
class StreamReaderTest : public ::testing::Test {
protected:
    // Creates both rings, publishes them through the slots and turns on wrapping, through the
    // reader for the stream ring and directly for the PCM ring. Tests that call SetUp again get
    // fresh rings and call Init again on the same reader.
    void SetUp() override {
        m_StreamOwner = StreamRingBuffer::Create(1000);
        m_PcmOwner = StreamRingBuffer::Create(200);
        m_StreamSlot.store(m_StreamOwner.get());
        m_PcmSlot.store(m_PcmOwner.get());
        StreamReaderParams params;
        params.m_ppStreamRing = &m_StreamSlot;
        params.m_ppPcmRing = &m_PcmSlot;
        ASSERT_EQ(m_Reader.Init(&params), UMC_OK);
        ASSERT_EQ(m_Reader.SetRingMode(true), UMC_OK);
        m_PcmOwner->SetMode(true);
    }

    // The fixture owns the rings and the reader sees them only through the slots, so storing
    // nullptr in a slot hides a ring without freeing it.
    std::unique_ptr<StreamRingBuffer> m_StreamOwner, m_PcmOwner;
    StreamRingSlot m_StreamSlot{nullptr}, m_PcmSlot{nullptr};
    StreamReader m_Reader;
};

}  // namespace

// Before any push, every data operation fails with UMC_ERR_FAILED rather than a shortfall code.
// The size still reports the stream ring's 1000-byte capacity.
TEST_F(StreamReaderTest, NothingPushedYetIsAFailureNotAShortfall) {
    uint8_t dst[10];
    uint32_t len = 5;
    int32_t n = 0;
    EXPECT_EQ(m_Reader.ReadData(dst, &len), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.PeekData(dst, &len, 0), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.ReadFrame(kSoi, kEoi, dst, &n, sizeof dst), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.MovePosition(1), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.Reset(), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 0u);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 0u);
    EXPECT_EQ(m_Reader.GetSize(PRIMARY_CHANNEL), 1000u);
    EXPECT_TRUE(m_Reader.IsLive());
    EXPECT_TRUE(m_Reader.GetRingMode());
    EXPECT_TRUE(m_Reader.IsKindOf("StreamReader"));
    EXPECT_TRUE(m_Reader.IsKindOf("DataReader"));
}

// With 100 bytes pushed, a 100-byte read is short by the kept-back last byte. A peek at offset 5
// sees byte 5 without moving, and a 99-byte read succeeds and leaves 1 byte available.
TEST_F(StreamReaderTest, ReadsAfterAPushLeaveTheLastByte) {
    const auto data = Counting(100);
    ASSERT_EQ(m_Reader.PutData(data.data(), 100), UMC_OK);
    std::vector<uint8_t> dst(100);
    uint32_t len = 100;
    EXPECT_EQ(m_Reader.ReadData(dst.data(), &len), UMC_ERR_NOT_ENOUGH_DATA);
    len = 10;
    ASSERT_EQ(m_Reader.PeekData(dst.data(), &len, 5), UMC_OK);
    EXPECT_EQ(dst[0], 5);
    len = 99;
    ASSERT_EQ(m_Reader.ReadData(dst.data(), &len), UMC_OK);
    EXPECT_EQ(len, 99u);
    EXPECT_EQ(dst[98], 98);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 99u);
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 1u);
}

// A move of 2^32 bytes and a move on channel 3 are refused. A move of 100 over 100 bytes would
// take the last byte, so it returns UMC_OK without moving. Each channel keeps its own position,
// and the PCM ring's 50 bytes less 7 leaves 43 available.
TEST_F(StreamReaderTest, MovesAreBoundedAndARefusedSkipStaysPut) {
    const auto data = Counting(100);
    ASSERT_EQ(m_Reader.PutBoth(data.data(), 100, data.data(), 50), UMC_OK);
    EXPECT_EQ(m_Reader.MovePosition(int64_t{1} << 32, PRIMARY_CHANNEL), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.MovePosition(10, 3), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.MovePosition(100, PRIMARY_CHANNEL), UMC_OK);  // short of data: stays
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 0u);
    EXPECT_EQ(m_Reader.MovePosition(40, PRIMARY_CHANNEL), UMC_OK);
    EXPECT_EQ(m_Reader.MovePosition(7, SECONDARY_CHANNEL), UMC_OK);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 40u);
    EXPECT_EQ(m_Reader.GetPosition(SECONDARY_CHANNEL), 7u);  // the PCM ring's own bytes
    EXPECT_EQ(m_Reader.GetAvailable(SECONDARY_CHANNEL), 43u);
    // A channel other than the two reports position 0.
    EXPECT_EQ(m_Reader.GetPosition(3), 0u);
}

// Forward: by the difference. Backward: a stream reader cannot go back, so it moves forward by
// the position.
TEST_F(StreamReaderTest, SetPositionMovesForwardOnly) {
    const auto data = Counting(100);
    ASSERT_EQ(m_Reader.PutData(data.data(), 100), UMC_OK);
    // From 0, the target 30 moves forward by 30. The target 20 lies behind 30, so the reader moves
    // forward by 20 and ends at 50.
    ASSERT_EQ(m_Reader.SetPosition(30), UMC_OK);
    EXPECT_EQ(m_Reader.GetPosition(), 30u);
    ASSERT_EQ(m_Reader.SetPosition(20), UMC_OK);
    EXPECT_EQ(m_Reader.GetPosition(), 50u);
}

TEST_F(StreamReaderTest, FrameWithoutItsSoundIsStillDelivered) {
    // The frame counts from FF D8 through FF D9 inclusive, so n is 5. The leading 01 is skipped
    // and the trailing 00 stays as the kept-back byte.
    const uint8_t frame[] = {0x01, 0xFF, 0xD8, 0x05, 0xFF, 0xD9, 0x00};
    ASSERT_EQ(m_Reader.PutData(frame, sizeof frame), UMC_OK);
    uint8_t dst[16];
    uint8_t pcm[16];
    int32_t n = 0;
    uint32_t len2 = 8;
    // With no PCM pushed, the frame is still delivered and len2 is set to 0.
    ASSERT_EQ(m_Reader.ReadFrameAndSecond(kSoi, kEoi, dst, &n, sizeof dst, pcm, &len2), UMC_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(len2, 0u);
    len2 = 8;
    // No second frame remains, so the call fails and clears both counts.
    EXPECT_EQ(m_Reader.ReadFrameAndSecond(kSoi, kEoi, dst, &n, sizeof dst, pcm, &len2), UMC_ERR_FAILED);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(len2, 0u);
}

TEST_F(StreamReaderTest, FrameAndSoundTogether) {
    const uint8_t frame[] = {0xFF, 0xD8, 0x05, 0xFF, 0xD9, 0x00};
    // The sound bytes are 1 through 20. After 16 are taken, pcm[15] is 16 and the next ReadSecond
    // starts at 17.
    const auto sound = Counting(20, 1);
    ASSERT_EQ(m_Reader.PutBoth(frame, sizeof frame, sound.data(), 20), UMC_OK);
    uint8_t dst[16];
    uint8_t pcm[16];
    int32_t n = 0;
    uint32_t len2 = 16;
    ASSERT_EQ(m_Reader.ReadFrameAndSecond(kSoi, kEoi, dst, &n, sizeof dst, pcm, &len2), UMC_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(len2, 16u);
    EXPECT_EQ(pcm[15], 16);
    uint32_t len = 3;
    ASSERT_EQ(m_Reader.ReadSecond(pcm, &len), UMC_OK);
    EXPECT_EQ(pcm[0], 17);
    len = 3;
    // After 16 + 3 bytes only 1 of the 20 remains, so a 3-byte read is refused and len is reset to
    // 0.
    EXPECT_EQ(m_Reader.ReadSecond(pcm, &len), UMC_ERR_FAILED);  // would take the last byte
    EXPECT_EQ(len, 0u);
}

TEST_F(StreamReaderTest, FrameLongerThanTheDestinationIsRefused) {
    // FF D8 through FF D9 is 8 bytes, one more than the limit of 7, so the frame is refused and n
    // is reset from -1 to 0.
    const uint8_t frame[] = {0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9, 0x00};
    ASSERT_EQ(m_Reader.PutData(frame, sizeof frame), UMC_OK);
    uint8_t dst[8];
    int32_t n = -1;
    EXPECT_EQ(m_Reader.ReadFrame(kSoi, kEoi, dst, &n, 7), UMC_ERR_FAILED);
    EXPECT_EQ(n, 0);
}

// ReadBoth used to consume the stream bytes and then fail on short PCM, losing them; it takes
// nothing unless both parts can be taken.
TEST_F(StreamReaderTest, ReadBothTakesNothingUnlessBothCanBeTaken) {
    const auto video = Counting(50);
    const auto sound = Counting(10, 100);
    ASSERT_EQ(m_Reader.PutBoth(video.data(), 50, sound.data(), 10), UMC_OK);
    std::vector<uint8_t> dst1(40), dst2(20);
    uint32_t len1 = 40, len2 = 20;
    // Asking for 20 PCM bytes when only 10 were pushed fails, and the stream stays at position 0
    // with all 50 bytes available.
    EXPECT_EQ(m_Reader.ReadBoth(dst1.data(), &len1, dst2.data(), &len2), UMC_ERR_FAILED);
    EXPECT_EQ(len1, 0u);
    EXPECT_EQ(len2, 0u);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 0u);
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 50u);
    len1 = 40;
    len2 = 9;
    // Asking for 9 PCM bytes leaves the last one, so the call succeeds. The sound bytes run from
    // 100, so dst2[8] is 108.
    ASSERT_EQ(m_Reader.ReadBoth(dst1.data(), &len1, dst2.data(), &len2), UMC_OK);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 40u);
    EXPECT_EQ(dst1[39], 39);
    EXPECT_EQ(dst2[8], 108);
    len1 = 40;
    EXPECT_EQ(m_Reader.ReadBoth(dst1.data(), &len1, dst2.data(), &len2), UMC_ERR_FAILED);  // short stream
}

TEST_F(StreamReaderTest, ReadBothWithoutASoundRingReadsTheStream) {
    // Close and then Init with only a stream slot. The same reader is reused with the PCM ring
    // absent.
    m_Reader.Close();
    StreamReaderParams params;
    params.m_ppStreamRing = &m_StreamSlot;
    ASSERT_EQ(m_Reader.Init(&params), UMC_OK);
    const auto video = Counting(50);
    ASSERT_EQ(m_Reader.PutData(video.data(), 50), UMC_OK);
    std::vector<uint8_t> dst1(40), dst2(20);
    uint32_t len1 = 40, len2 = 20;
    ASSERT_EQ(m_Reader.ReadBoth(dst1.data(), &len1, dst2.data(), &len2), UMC_OK);
    // Without a PCM ring, ReadBoth reads the stream part and reports 0 PCM bytes instead of
    // failing.
    EXPECT_EQ(len2, 0u);
    EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 40u);
    // ReadFrameAndSecond needs both rings.
    uint8_t pcm[4];
    int32_t n = 0;
    uint32_t len = 4;
    EXPECT_EQ(m_Reader.ReadFrameAndSecond(kSoi, kEoi, dst1.data(), &n, 40, pcm, &len), UMC_ERR_FAILED);
}

TEST_F(StreamReaderTest, PushesSetAndClearTheDataFlag) {
    const auto bytes = Counting(20);
    uint8_t dst[4];
    uint32_t len = 4;
    // PutData refuses a null pointer or a zero length, while PutBoth accepts either part empty.
    EXPECT_EQ(m_Reader.PutData(nullptr, 20), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.PutData(bytes.data(), 0), UMC_ERR_FAILED);
    ASSERT_EQ(m_Reader.PutBoth(nullptr, 0, bytes.data(), 20), UMC_OK);  // sound only
    // The sound-only push put nothing in the stream ring, so a stream read still fails until the
    // stream push that follows.
    EXPECT_EQ(m_Reader.ReadData(dst, &len), UMC_ERR_FAILED);
    ASSERT_EQ(m_Reader.PutBoth(bytes.data(), 20, nullptr, 0), UMC_OK);
    EXPECT_EQ(m_Reader.ReadData(dst, &len), UMC_OK);
    // A chunk longer than its ring is refused whole: neither ring takes any of it.
    const std::vector<uint8_t> tooMuchSound(201, 1);
    EXPECT_EQ(m_Reader.PutBoth(bytes.data(), 20, tooMuchSound.data(), 201), UMC_ERR_FAILED);
    // The 20 stream bytes less the 4 read leave 16, unchanged by the refused push.
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 16u);
    EXPECT_EQ(m_Reader.GetAvailable(SECONDARY_CHANNEL), 20u);
    const std::vector<uint8_t> tooMuchVideo(1001, 1);
    // 1001 bytes is more than the 1000-byte stream ring holds, so the push is refused whole.
    EXPECT_EQ(m_Reader.PutData(tooMuchVideo.data(), 1001), UMC_ERR_FAILED);
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 16u);
}

TEST_F(StreamReaderTest, ResetEmptiesBothRings) {
    const auto bytes = Counting(20);
    ASSERT_EQ(m_Reader.PutBoth(bytes.data(), 20, bytes.data(), 20), UMC_OK);
    // Reset empties both rings but leaves ring mode on.
    ASSERT_EQ(m_Reader.Reset(), UMC_OK);
    EXPECT_EQ(m_Reader.GetAvailable(PRIMARY_CHANNEL), 0u);
    EXPECT_EQ(m_Reader.GetAvailable(SECONDARY_CHANNEL), 0u);
    EXPECT_TRUE(m_Reader.GetRingMode());
}

// After Close (the player's stop) and after the decoder object forgot a ring, every operation that
// needs data or a ring fails, so a reading thread still in its loop leaves it.
TEST_F(StreamReaderTest, ClosedReaderAndForgottenRingsFail) {
    const auto bytes = Counting(20);
    for (bool close : {true, false}) {
        SCOPED_TRACE(close);
        // Each pass starts from a fresh fixture, because the previous pass closed the reader or
        // cleared its slots.
        SetUp();
        ASSERT_EQ(m_Reader.PutBoth(bytes.data(), 20, bytes.data(), 20), UMC_OK);
        if (close) {
            ASSERT_EQ(m_Reader.Close(), UMC_OK);
        } else {
            // Clearing the slots makes the rings unreachable to the reader while the fixture still
            // owns them.
            m_StreamSlot.store(nullptr);
            m_PcmSlot.store(nullptr);
        }
        uint8_t dst[4];
        uint32_t len = 4, len2 = 4;
        int32_t n = 0;
        EXPECT_EQ(m_Reader.ReadData(dst, &len), UMC_ERR_FAILED);
        EXPECT_EQ(m_Reader.PeekData(dst, &len, 0), UMC_ERR_FAILED);
        EXPECT_EQ(m_Reader.ReadFrame(kSoi, kEoi, dst, &n, 4), UMC_ERR_FAILED);
        EXPECT_EQ(m_Reader.ReadBoth(dst, &len, dst, &len2), UMC_ERR_FAILED);
        len = 4;
        EXPECT_EQ(m_Reader.ReadSecond(dst, &len), UMC_ERR_FAILED);
        EXPECT_EQ(m_Reader.MovePosition(1), UMC_ERR_FAILED);
        EXPECT_EQ(m_Reader.PutData(bytes.data(), 20), UMC_ERR_FAILED);
        // Ring mode cannot be set and reads back as false, and size, availability and position all
        // read 0.
        EXPECT_EQ(m_Reader.SetRingMode(true), UMC_ERR_FAILED);
        EXPECT_FALSE(m_Reader.GetRingMode());
        EXPECT_EQ(m_Reader.GetSize(PRIMARY_CHANNEL), 0u);
        EXPECT_EQ(m_Reader.GetAvailable(SECONDARY_CHANNEL), 0u);
        EXPECT_EQ(m_Reader.GetPosition(PRIMARY_CHANNEL), 0u);
    }
}

// What brings the reading thread's wait news: whatever changes what its next read finds, a stop
// and a wake; each piece of news is taken once.
TEST_F(StreamReaderTest, PushesResetsClosesAndStopsBringTheWaitNews) {
    const auto bytes = Counting(20);
    const std::vector<uint8_t> tooMuch(1001, 1);
    struct Case {
        const char* name;
        std::function<void(StreamReader&)> act;
        bool news;
    };
    // news says whether the first WaitForData(0) after the act finds news. A refused push and
    // clearing the stop bring none.
    const Case cases[] = {
        {"stream pushed", [&](StreamReader& r) { r.PutData(bytes.data(), 20); }, true},
        {"sound pushed alone", [&](StreamReader& r) { r.PutBoth(nullptr, 0, bytes.data(), 20); }, true},
        {"push refused", [&](StreamReader& r) { r.PutData(tooMuch.data(), 1001); }, false},
        {"reset", [](StreamReader& r) { r.Reset(); }, true},
        {"closed", [](StreamReader& r) { r.Close(); }, true},
        {"stopped", [](StreamReader& r) { r.SetStop(true); }, true},
        {"stop cleared", [](StreamReader& r) { r.SetStop(false); }, false},
        {"woken", [](StreamReader& r) { r.WakeWaiters(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(m_Reader.PutData(bytes.data(), 20), UMC_OK);
        EXPECT_TRUE(m_Reader.WaitForData(0));  // the push's news, not lost before the wait
        EXPECT_FALSE(m_Reader.WaitForData(0));
        c.act(m_Reader);
        // If the act left news, this wait consumes it, so the next wait finds none.
        EXPECT_EQ(m_Reader.WaitForData(0), c.news);
        EXPECT_FALSE(m_Reader.WaitForData(0));
    }
}

// The reader is never initialised. Both base params and null give UMC_ERR_NULL_PTR, and seeking by
// fraction is not implemented for a stream.
TEST(StreamReader, InitTakesOnlyStreamReaderParams) {
    StreamReader reader;
    DataReaderParams other;
    EXPECT_EQ(reader.Init(&other), UMC_ERR_NULL_PTR);
    EXPECT_EQ(reader.Init(nullptr), UMC_ERR_NULL_PTR);
    EXPECT_EQ(reader.SetPositionFraction(0.5), UMC_ERR_NOT_IMPLEMENTED);
}

// ReadWithRetry on a starved reader, the clock stepped by the retry path itself.
TEST_F(StreamReaderTest, ReadWithRetryGivesUpAfterTwoSecondsWithInvalidBreak) {
    // 10 bytes pushed and 10 asked for: since the last byte is kept back no try can succeed, and
    // only the give-up ends the read.
    const auto bytes = Counting(10);
    ASSERT_EQ(m_Reader.PutData(bytes.data(), 10), UMC_OK);
    m_Reader.SetInvalidBreak(true);
    struct Case {
        const char* name;
        uint32_t msPerYield;
        uint32_t msAtFirstYield;
        uint32_t msAfterFirstCheck;
        uint32_t expectedYields;  // tries - 1
    } const cases[] = {
        // Checked on the 10,002nd try, after 10,001 yields.
        {"1 ms per try", 1, 0, 0, 10'001},
        {"just over 2000 ms at the first check", 0, 2001, 0, 10'001},
        // Not more than 2000 ms: the count restarts and the next check comes on try 20,004.
        {"exactly 2000 ms at the first check", 0, 2000, 1, 20'003},
    };
    // Each case gets a fresh clock and yield count. The yield adds msAtFirstYield at yield 1 and
    // msAfterFirstCheck at yield 10,002, just before the second count of tries begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FakeClock clock(0xFFFFFC00u);  // the millisecond count wraps during the wait
        uint32_t yields = 0;
        auto yield = [&] {
            ++yields;
            clock.advanceMs(c.msPerYield + (yields == 1 ? c.msAtFirstYield : 0) +
                            (yields == 10'002 ? c.msAfterFirstCheck : 0));
        };
        uint8_t dst[10];
        uint32_t len = 10;
        // Giving up reports UMC_ERR_NOT_ENOUGH_DATA and leaves len at the 10 that were asked for.
        EXPECT_EQ(DataReader::ReadWithRetry(&m_Reader, dst, &len, clock, yield), UMC_ERR_NOT_ENOUGH_DATA);
        EXPECT_EQ(yields, c.expectedYields);
        EXPECT_EQ(len, 10u);
    }
}

// Without the invalid-break flag, only the push or stop made at yield 50,000 ends the read. After
// the second push of 0 to 9, byte 14 of the read is 4. The stop pass starts with the 5 bytes the
// first pass left, too few for 15.
TEST_F(StreamReaderTest, ReadWithRetryWaitsForDataOrStopWithoutInvalidBreak) {
    const auto bytes = Counting(10);
    ASSERT_EQ(m_Reader.PutData(bytes.data(), 10), UMC_OK);
    plat::FakeClock clock;
    uint8_t dst[20];
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        uint32_t yields = 0;
        auto yield = [&] {
            clock.advanceMs(1000);  // time alone never ends the wait
            if (++yields < 50'000) return;
            if (stop)
                m_Reader.SetStop(true);
            else
                m_Reader.PutData(bytes.data(), 10);
        };
        uint32_t len = 15;
        const Status result = DataReader::ReadWithRetry(&m_Reader, dst, &len, clock, yield);
        EXPECT_EQ(yields, 50'000u);
        EXPECT_EQ(result, stop ? UMC_ERR_NOT_ENOUGH_DATA : UMC_OK);
        if (!stop) {
            EXPECT_EQ(dst[14], 4);
        }
    }
}

// A read before any push fails outright, and ReadWithRetry returns that failure without a single
// yield.
TEST_F(StreamReaderTest, ReadWithRetryPassesFailuresOnAtOnce) {
    uint8_t dst[4];
    uint32_t len = 4;
    int yields = 0;
    EXPECT_EQ(DataReader::ReadWithRetry(&m_Reader, dst, &len, plat::systemClock(), [&] { ++yields; }),
              UMC_ERR_FAILED);
    EXPECT_EQ(yields, 0);
}
