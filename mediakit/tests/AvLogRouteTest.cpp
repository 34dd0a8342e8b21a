// libav's messages through the platform log: whole lines at the platform's level for theirs, a few
// a second with the count of those held back.
#include "AvLogRoute.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "FakeClock.h"

namespace UMC {
namespace {

TEST(AvLogRoute, LibavLevelsMapToThePlatformsLevels) {
    const struct {
        int av;
        std::optional<plat::LogLevel> platform;
    } rows[] = {
        {AV_LOG_PANIC, plat::LogLevel::Error}, {AV_LOG_FATAL, plat::LogLevel::Error},
        {AV_LOG_ERROR, plat::LogLevel::Warn},  {AV_LOG_WARNING, plat::LogLevel::Info},
        {AV_LOG_INFO, plat::LogLevel::Debug},  {AV_LOG_VERBOSE, std::nullopt},
        {AV_LOG_DEBUG, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(PlatformLevelOfAv(row.av), row.platform) << row.av;
}

TEST(AvLogRoute, TenLinesASecondAndTheCountOfThoseHeldBack) {
    plat::FakeClock clock(5000);
    AvLogLimiter limiter(clock, 10);
    int passed = 0;
    for (int i = 0; i < 25; ++i) {
        const auto admitted = limiter.Admit();
        passed += admitted.pass;
        EXPECT_EQ(admitted.heldBack, 0u);
    }
    EXPECT_EQ(passed, 10);
    clock.advanceMs(999);
    EXPECT_FALSE(limiter.Admit().pass);
    clock.advanceMs(1);
    const auto next = limiter.Admit();
    EXPECT_TRUE(next.pass);
    EXPECT_EQ(next.heldBack, 16u);
    EXPECT_EQ(limiter.Admit().heldBack, 0u);
}

std::mutex g_Mutex;
std::vector<std::string> g_Lines;  // guarded by g_Mutex

void Observe(plat::LogLevel level, const char* component, const char* text) {
    std::lock_guard lock(g_Mutex);
    g_Lines.push_back(std::string(component) + " " + std::to_string(static_cast<int>(level)) + " " + text);
}

TEST(AvLogRoute, LinesSaidInPartsArriveWholeAndAFloodIsCut) {
    RouteAvLogToPlatformLog();
    plat::setLogObserver(Observe);
    av_log(nullptr, AV_LOG_ERROR, "no frame");
    av_log(nullptr, AV_LOG_ERROR, "! (%d)\n", 7);
    av_log(nullptr, AV_LOG_DEBUG, "too much detail\n");
    for (int i = 0; i < 1000; ++i) av_log(nullptr, AV_LOG_ERROR, "damaged block %d\n", i);
    plat::setLogObserver(nullptr);
    RestoreAvLog();
    std::lock_guard lock(g_Mutex);
    ASSERT_FALSE(g_Lines.empty());
    EXPECT_EQ(g_Lines.front(), "libav 1 no frame! (7)");
    // A second of the wall clock may pass in the loop on a slow machine: a few more lines, no flood.
    EXPECT_LT(g_Lines.size(), 100u);
}

}  // namespace
}  // namespace UMC
