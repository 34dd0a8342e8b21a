// The demuxing thread feeds PES pieces while a player thread takes the frames: every packet comes
// out whole, in order, with its times. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>

#include "FrameConstructor.h"
#include "Progress.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

constexpr size_t kPackets = 5000;
size_t PacketSizeOf(size_t i) { return 1 + (i * 7919) % 300; }
uint8_t PacketByteOf(size_t i, size_t k) { return uint8_t(i * 13 + k); }

}  // namespace

TEST(FrameConstructorThreaded, PacketsCrossThreadsWholeWithTheirTimes) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    PesFrameConstructor fc;
    FrameConstructorParams p;
    p.m_prefInputBufferSize = 2000;
    p.m_numberOfFrames = 4;
    ASSERT_EQ(fc.Init(&p), UMC_OK);

    // What each side handed over, for the other to wait on while the constructor is full or empty.
    testsupport::Progress put, taken;
    std::thread demuxer([&] {
        for (size_t i = 0; i < kPackets; ++i) {
            // Each packet in pieces of up to 64 bytes, as transport packets carry it.
            for (size_t done = 0; done < PacketSizeOf(i);) {
                SplMediaData in;
                const Status s =
                    taken.retryWhile(UMC_ERR_NOT_ENOUGH_BUFFER, [&] { return fc.LockInputBuffer(&in); });
                ASSERT_EQ(s, UMC_OK);
                const size_t n = std::min<size_t>(64, PacketSizeOf(i) - done);
                for (size_t k = 0; k < n; ++k) in.GetDataPointer()[k] = PacketByteOf(i, done + k);
                in.SetDataSize(n);
                in.m_uiFlags = done == 0 ? FrameConstructor::kPesStartFlag : 0;
                in.SetTime(done == 0 ? double(i) : kTimeUnknown);
                ASSERT_EQ(fc.UnLockInputBuffer(&in), UMC_OK);
                put.step();
                done += n;
            }
        }
        ASSERT_EQ(fc.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
        put.step();
    });

    size_t i = 0;
    MediaData frame;
    Status s;
    for (;;) {
        s = put.retryWhile(UMC_ERR_NOT_ENOUGH_DATA, [&] { return fc.LockOutputBuffer(&frame); });
        if (s != UMC_OK) break;
        ASSERT_EQ(frame.GetTime(), double(i));
        ASSERT_EQ(frame.GetDataSize(), PacketSizeOf(i));
        for (size_t k = 0; k < PacketSizeOf(i); ++k) ASSERT_EQ(frame.GetDataPointer()[k], PacketByteOf(i, k));
        frame.SetDataSize(0);
        ASSERT_EQ(fc.UnLockOutputBuffer(&frame), UMC_OK);
        taken.step();
        ++i;
    }
    demuxer.join();
    EXPECT_EQ(s, UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(i, kPackets);
}
