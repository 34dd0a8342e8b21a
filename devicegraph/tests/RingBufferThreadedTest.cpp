// A producer storing samples against a reader polling the write offset and wrap count without a
// lock, as the capture thread does; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Progress.h"
#include "RingBuffer.h"
#include "Watchdog.h"

using namespace pivrex;
using plat::devices::MediaSample;

namespace {

TEST(RingBufferThreaded, ReaderSeesWrittenBytesBeforeTheOffset) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    constexpr uint32_t RING = 4096;
    constexpr size_t SAMPLES = 3000;
    HRESULT hr = S_OK;
    auto sink = std::make_shared<CRingBuffer>(&hr);
    std::vector<uint8_t> ring(RING, 0);
    sink->InstallRing(ring.data(), RING);

    // The producer stays less than one ring ahead of what the reader has consumed. Each side waits
    // for the other's next step.
    std::atomic<uint64_t> consumed{0};
    testsupport::Progress receives, reads;
    std::thread producer([&] {
        uint64_t produced = 0;
        for (size_t i = 0; i < SAMPLES; ++i) {
            std::vector<uint8_t> sample(97 + i % 300);
            for (auto& b : sample) b = static_cast<uint8_t>(produced++ % 251);
            reads.waitUntil([&] { return produced - consumed.load(std::memory_order_acquire) <= RING; });
            MediaSample s(sample.data(), sample.size());
            sink->Receive(&s);
            receives.step();
        }
    });

    uint64_t read = 0;  // bytes consumed so far
    uint64_t expectedTotal = 0;
    for (size_t i = 0; i < SAMPLES; ++i) expectedTotal += 97 + i % 300;
    while (read < expectedTotal) {
        const uint32_t before = receives.mark();
        const uint32_t wraps = sink->WrapCount();
        const uint32_t offset = sink->WriteOffset();
        // Position written: the offset within the lap the wrap count names (the offset may run
        // ahead into the next lap before the count follows).
        uint64_t written = uint64_t(wraps) * RING + offset;
        if (written < read) written += RING;
        for (; read < written; ++read) ASSERT_EQ(ring[read % RING], read % 251) << "byte " << read;
        consumed.store(read, std::memory_order_release);
        reads.step();
        if (read < expectedTotal) receives.waitPast(before);
    }
    producer.join();
    EXPECT_EQ(sink->Total(), static_cast<int64_t>(expectedTotal));
}

}  // namespace
