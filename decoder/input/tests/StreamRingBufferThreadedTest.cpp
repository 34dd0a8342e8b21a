// One writer and one reader per ring, the monitor asking for the amount buffered meanwhile: every
// byte and every span arrives once, whole and in order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "InputTestBytes.h"
#include "Progress.h"
#include "StreamReader.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

constexpr uint32_t kRingSize = 4096;

// The writer never overtakes the reader: it writes only what leaves a byte free, waiting for the
// reader's reads meanwhile.
void WriteWhenThereIsRoom(StreamRingBuffer& ring, const uint8_t* src, uint32_t len,
                          const testsupport::Progress& reads) {
    reads.waitUntil([&] { return ring.GetAvailable() + len < kRingSize; });
    ASSERT_TRUE(ring.Write(src, len));
}

}  // namespace

TEST(StreamRingBufferThreaded, ByteStreamArrivesWholeAndInOrder) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    auto ring = StreamRingBuffer::Create(kRingSize);
    ring->SetMode(true);
    constexpr uint64_t kTotal = 1 << 21;
    testsupport::Progress writes, reads;

    std::thread writer([&] {
        std::mt19937 random(1);
        std::vector<uint8_t> chunk(1500);
        for (uint64_t sent = 0; sent < kTotal;) {
            const auto len = static_cast<uint32_t>(std::min<uint64_t>(1 + random() % 1500, kTotal - sent));
            for (uint32_t i = 0; i < len; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 251);
            WriteWhenThereIsRoom(*ring, chunk.data(), len, reads);
            writes.step();
            sent += len;
        }
        const uint8_t last = 0;  // lets the reader take the final byte of the stream
        WriteWhenThereIsRoom(*ring, &last, 1, reads);
        writes.step();
    });
    // Asks after each write, while the reader and the next write go on.
    std::thread monitor(
        [&] { writes.watchUntilFinished([&] { EXPECT_LT(ring->GetAvailable(), kRingSize); }); });

    std::mt19937 random(2);
    std::vector<uint8_t> dst(2000);
    uint64_t received = 0;
    while (received < kTotal) {
        uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(1 + random() % 2000, kTotal - received));
        const uint32_t before = writes.mark();
        if (!ring->Read(dst.data(), &len)) {
            writes.waitPast(before);
            continue;
        }
        reads.step();
        for (uint32_t i = 0; i < len; ++i) ASSERT_EQ(dst[i], (received + i) % 251) << received + i;
        received += len;
    }
    writer.join();
    writes.finish();
    monitor.join();
    EXPECT_EQ(ring->GetReadPosition(), kTotal);
}

TEST(StreamRingBufferThreaded, SpansBetweenMarkersArriveOnceEach) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    auto ring = StreamRingBuffer::Create(kRingSize);
    StreamRingSlot slot{ring.get()};
    StreamReaderParams params;
    params.m_ppStreamRing = &slot;
    StreamReader reader;
    ASSERT_EQ(reader.Init(&params), UMC_OK);
    ASSERT_EQ(reader.SetRingMode(true), UMC_OK);
    constexpr uint32_t kFrames = 4000;

    testsupport::Progress writes, reads;
    // Frames: garbage, FF D8, a 32-bit sequence number, a payload free of 0xFF, FF D9; pushed in
    // pieces that cut the markers anywhere.
    std::thread writer([&] {
        std::mt19937 random(3);
        std::vector<uint8_t> stream;
        for (uint32_t f = 0; f < kFrames; ++f) {
            stream.resize(stream.size() + random() % 4, 0x20);
            stream.insert(stream.end(), {0xFF, 0xD8});
            for (int b = 0; b < 4; ++b) stream.push_back(static_cast<uint8_t>((f >> (8 * b)) & 0x7F));
            stream.resize(stream.size() + random() % 600, static_cast<uint8_t>(f % 200));
            stream.insert(stream.end(), {0xFF, 0xD9});
        }
        stream.push_back(0);
        for (size_t sent = 0; sent < stream.size();) {
            const auto len =
                static_cast<uint32_t>(std::min<size_t>(1 + random() % 700, stream.size() - sent));
            reads.waitUntil([&] { return reader.GetAvailable() + len < kRingSize; });
            ASSERT_EQ(reader.PutData(stream.data() + sent, static_cast<int32_t>(len)), UMC_OK);
            writes.step();
            sent += len;
        }
    });

    std::vector<uint8_t> frame(1024);
    for (uint32_t f = 0; f < kFrames;) {
        int32_t n = 0;
        const uint32_t before = writes.mark();
        if (reader.ReadFrame(inputtest::kSoi, inputtest::kEoi, frame.data(), &n,
                             static_cast<uint32_t>(frame.size())) != UMC_OK) {
            writes.waitPast(before);
            continue;
        }
        reads.step();
        ASSERT_GE(n, 8);
        uint32_t number = 0;
        for (int b = 0; b < 4; ++b) number |= uint32_t{frame[2 + b]} << (8 * b);
        ASSERT_EQ(number, f & 0x7F7F7F7F);
        ASSERT_EQ(frame[n - 2], 0xFF);
        ASSERT_EQ(frame[n - 1], 0xD9);
        ++f;
    }
    writer.join();
}
