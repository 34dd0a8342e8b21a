// The status thread's life cycle, and AV/C transactions from several threads at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "StatusFixture.h"

namespace capture::avc::test {
namespace {

constexpr uint32_t kWatchdogMs = 10000;

// Watchdog: a thread that does not finish in time ends the test run instead of hanging it.
void finishOrAbort(std::future<void>& f) {
    if (f.wait_for(std::chrono::milliseconds(kWatchdogMs)) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: a worker did not finish\n");
        std::abort();
    }
    f.get();
}

bool hasDeckStatus(const std::vector<plat::RecordedMessage>& messages) {
    for (const auto& m : messages)
        if (m.message == WM_CAPTURE_STATUS && m.wParam == CAPN_DECK_STATUS) return true;
    return false;
}

TEST_F(StatusFixture, ThreadPollsUntilStoppedAndRestarts) {
    initialize(MODEL_NONE);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.clear();
        status.clearDeckOffPlay();
        fake.setDeckMode(round == 0 ? DECK_STOP : DECK_PLAY);
        ASSERT_TRUE(status.start());
        EXPECT_TRUE(status.start());  // already running: left alone
        EXPECT_TRUE(window.waitFor(hasDeckStatus, kWatchdogMs));
        // The stop interrupts the pause between polls.
        EXPECT_TRUE(status.stop());
        EXPECT_FALSE(status.running());
    }
    EXPECT_EQ(status.deckStatus(), DECK_PLAY);
}

TEST_F(StatusFixture, TransactionsOfDifferentThreadsDoNotInterleave) {
    sim.settings[0x10] = 0;
    initialize(MODEL_KESSA);
    // Every transaction is answered busy twice, so it takes exactly three calls.
    int calls = 0;  // under the fake's lock
    fake.setRawHandler(
        [&](uint8_t* f, int* length) { return ++calls % 3 ? S_FALSE : sim.answer(f, length); });
    ASSERT_TRUE(status.start());
    auto reader = [this](int32_t channel) {
        return [this, channel] {
            for (int i = 0; i < 40; ++i) converter.readChannel(channel);
        };
    };
    std::future<void> workers[] = {std::async(std::launch::async, reader(TCH_FN0A)),
                                   std::async(std::launch::async, reader(TCH_FN16)),
                                   std::async(std::launch::async, reader(TCH_FN2E))};
    for (auto& w : workers) finishOrAbort(w);
    EXPECT_TRUE(status.stop());

    const auto frames = sentFrames();
    ASSERT_EQ(frames.size() % 3, 0u);
    ASSERT_GE(frames.size(), 3u * 120);
    for (size_t i = 0; i < frames.size(); i += 3) {
        EXPECT_EQ(frames[i + 1], frames[i]) << "transaction at call " << i;
        EXPECT_EQ(frames[i + 2], frames[i]) << "transaction at call " << i;
    }
}

}  // namespace
}  // namespace capture::avc::test
