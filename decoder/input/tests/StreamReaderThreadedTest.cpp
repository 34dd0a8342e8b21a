// The reading thread's wait for pushed data, woken from the API thread: a push, a stop or a close
// ends a wait whose bound lies far beyond the watchdog; the blocking read waits for that news.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "InputTestBytes.h"
#include "StreamReader.h"
#include "Watchdog.h"

using namespace UMC;

TEST(StreamReaderThreaded, APushAStopOrACloseEndsTheWaitForData) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    const auto bytes = inputtest::Counting(20);
    struct Case {
        const char* name;
        std::function<void(StreamReader&)> act;
    };
    const Case cases[] = {
        {"push", [&](StreamReader& r) { ASSERT_EQ(r.PutData(bytes.data(), 20), UMC_OK); }},
        {"stop", [](StreamReader& r) { r.SetStop(true); }},
        {"close", [](StreamReader& r) { r.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ring = StreamRingBuffer::Create(100);
        StreamRingSlot slot{ring.get()};
        StreamReaderParams params;
        params.m_ppStreamRing = &slot;
        StreamReader reader;
        ASSERT_EQ(reader.Init(&params), UMC_OK);
        std::atomic<bool> woken{false};
        std::thread reading([&] { woken = reader.WaitForData(600'000); });
        c.act(reader);
        reading.join();
        EXPECT_TRUE(woken);
    }
}

namespace {

// A clock that moves a second on each look, so that the give-up comes after a few looks.
class SecondStepClock : public plat::Clock {
public:
    uint32_t milliseconds() const override { return m_ms.fetch_add(1000) + 1000; }
    int64_t nanoseconds() const override { return int64_t{m_ms.load()} * 1'000'000; }
    int64_t wallSeconds() const override { return 0; }

private:
    mutable std::atomic<uint32_t> m_ms{0};
};

struct StarvedReader {
    StarvedReader() {
        params.m_ppStreamRing = &slot;
        EXPECT_EQ(reader.Init(&params), UMC_OK);
        EXPECT_EQ(reader.SetRingMode(true), UMC_OK);
        const auto bytes = inputtest::Counting(10);
        EXPECT_EQ(reader.PutData(bytes.data(), 10), UMC_OK);
    }
    std::unique_ptr<StreamRingBuffer> ring = StreamRingBuffer::Create(100);
    StreamRingSlot slot{ring.get()};
    StreamReaderParams params;
    StreamReader reader;
};

}  // namespace

// The blocking read waits for the reader's news between its tries: a push of the missing bytes
// completes it, a stop ends it short.
TEST(StreamReaderThreaded, ReadWithRetryEndsWithAPushOrAStop) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        StarvedReader starved;
        uint8_t dst[15];
        uint32_t len = sizeof(dst);
        Status result = UMC_ERR_FAILED;
        std::thread reading([&] { result = DataReader::ReadWithRetry(&starved.reader, dst, &len); });
        const auto more = inputtest::Counting(10, 10);
        if (stop)
            starved.reader.SetStop(true);
        else
            ASSERT_EQ(starved.reader.PutData(more.data(), 10), UMC_OK);
        reading.join();
        EXPECT_EQ(result, stop ? UMC_ERR_NOT_ENOUGH_DATA : UMC_OK);
        if (!stop) {
            EXPECT_EQ(dst[14], 14);
        }
    }
}

// With the invalid-break flag, a wait that brought no news is followed by a look at the clock: the
// read gives up once more than 2000 ms have passed, not only after 10,001 tries.
TEST(StreamReaderThreaded, ReadWithRetryGivesUpAfterQuietWaitsWithInvalidBreak) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    StarvedReader starved;
    starved.reader.SetInvalidBreak(true);
    SecondStepClock clock;
    uint8_t dst[15];
    uint32_t len = sizeof(dst);
    EXPECT_EQ(DataReader::ReadWithRetry(&starved.reader, dst, &len, clock), UMC_ERR_NOT_ENOUGH_DATA);
    // The start, then one look after each quiet wait until 3000 ms had passed.
    EXPECT_EQ(clock.milliseconds(), 5000u);
}
