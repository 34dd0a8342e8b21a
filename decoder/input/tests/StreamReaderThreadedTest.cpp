// The reading thread's wait for pushed data, woken from the API thread: a push, a stop or a close
// ends a wait whose bound lies far beyond the watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
