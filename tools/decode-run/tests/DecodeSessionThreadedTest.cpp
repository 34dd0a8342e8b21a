// The decode-run session in this process, over the real libdecoder.so: a DV stream pushed at once
// plays at its own pace (pictures presented over the stream's length, level calls about every
// 100 ms), blue back comes 2 s after the data stops and goes when data comes again, and Stop and
// Destroy end a playing or paused decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>
#include <vector>

#include "DecodeRunFixture.h"
#include "DecodeRunOptions.h"
#include "DecodeSession.h"
#include "DecoderEvent.h"
#include "Log.h"
#include "SharedTypes.h"
#include "StreamPortions.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

using Steady = std::chrono::steady_clock;

// The pictures the library's player said it skipped as late while a test ran (a loaded machine).
std::atomic<int> g_SkippedAsLate{0};

void countSkips(plat::LogLevel, const char*, const char* text) {
    if (std::string_view(text).find("skipped: the player is late") != std::string_view::npos)
        ++g_SkippedAsLate;
}
// A bound, not a pace: under ThreadSanitizer the pictures decode several times slower than they play.
constexpr auto kWait = std::chrono::seconds(60);

class DecodeSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_SkippedAsLate = 0;
        plat::setLogObserver(&countSkips);
        std::string error;
        ASSERT_TRUE(session.load(DECODER_LIBRARY_FILE, error)) << error;
        ASSERT_TRUE(session.create(kAudioRenderDirectSound, {0, 0, 720, 576}, error)) << error;
        session.setStreamType(DECODER_STREAM_DV, nullptr);
    }

    // Pushes the stream's portions at once; true when the library took every one.
    bool pushAll(const std::vector<uint8_t>& stream) {
        bool all = true;
        for (const Portion& p : planPortions(DECODER_STREAM_DV, stream, 0, {}).portions)
            all = session.push(std::span(stream).subspan(p.offset, p.length)) && all;
        return all;
    }

    std::vector<std::string> linesStarting(const std::string& word) const {
        std::vector<std::string> found;
        for (const auto& [at, line] : lines)
            if (line.rfind(word + " ", 0) == 0) found.push_back(line);
        return found;
    }

    void TearDown() override { plat::setLogObserver(nullptr); }

    std::vector<std::pair<Steady::time_point, std::string>> lines;
    DecodeSession session{[this](const std::string& line) { lines.emplace_back(Steady::now(), line); }};
    testsupport::Watchdog watchdog{std::chrono::seconds(120)};
};

TEST_F(DecodeSessionTest, AStreamPushedAtOncePlaysAtItsOwnPace) {
    constexpr int kFrames = 75;  // 3 s of 625/50
    const DvSource source = makeDv(streamgen::DvSystem::System625_50, kFrames);
    ASSERT_TRUE(pushAll(source.bytes));
    ASSERT_TRUE(session.playingSince());
    // Every picture, but those the player skipped as late (a loaded machine), which it says.
    EXPECT_TRUE(
        session.pumpUntil([&] { return session.counts().frames + g_SkippedAsLate >= kFrames; }, kWait))
        << session.counts().frames << " pictures, " << g_SkippedAsLate << " skipped";
    session.pumpUntil([&] { return false; }, std::chrono::seconds(4));  // the pictures' own time

    const std::vector<std::string> frames = linesStarting("frame");
    EXPECT_EQ(frames.size() + size_t(g_SkippedAsLate.load()), static_cast<size_t>(kFrames));
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], "frame " + std::to_string(i) + " 720 576");

    // Every picture reached the surface, spread over the stream's length rather than all at once.
    std::vector<int64_t> shown;
    for (const auto& present : session.surface()->presents())
        if (present.picture) shown.push_back(present.ns);
    EXPECT_GE(shown.size() + size_t(g_SkippedAsLate.load()), static_cast<size_t>(kFrames));
    ASSERT_FALSE(shown.empty());
    const double span = (shown.back() - shown.front()) / 1e9;
    EXPECT_GE(span, (kFrames - 1) * source.frameSeconds * 0.9)
        << "pictures were shown faster than their rate";

    // Level calls while it played: about every 100 ms.
    std::vector<Steady::time_point> levels;
    for (const auto& [at, line] : lines)
        if (line.rfind("level ", 0) == 0) levels.push_back(at);
    ASSERT_GE(levels.size(), 10u);
    std::vector<double> gaps;
    for (size_t i = 1; i < levels.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(levels[i] - levels[i - 1]).count());
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<ptrdiff_t>(gaps.size() / 2), gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 50);
    EXPECT_LT(median, 200);
}

TEST_F(DecodeSessionTest, BlueBackComesTwoSecondsAfterTheDataAndGoesWithData) {
    const DvSource second = makeDv(streamgen::DvSystem::System625_50, 25);
    ASSERT_TRUE(pushAll(second.bytes));
    const auto lastPush = Steady::now();
    // The decoder lives as long as the library, and a stop leaves its blue back on until the next
    // picture comes: after an earlier session in this process, that picture is what ends it.
    ASSERT_TRUE(session.pumpUntil([&] { return session.counts().frames > 0; }, kWait)) << "no picture";
    EXPECT_FALSE(session.blueBack());
    ASSERT_TRUE(session.pumpUntil([&] { return session.blueBack(); }, kWait)) << "no blue back";
    EXPECT_GE(Steady::now() - lastPush, std::chrono::seconds(2)) << "blue back came while data was there";

    // Under blue back the meter reads silence.
    const size_t levelsBefore = linesStarting("level").size();
    ASSERT_TRUE(session.pumpUntil([&] { return linesStarting("level").size() >= levelsBefore + 2; }, kWait));
    EXPECT_EQ(linesStarting("level").back(), "level 0 0");

    ASSERT_TRUE(pushAll(second.bytes));
    EXPECT_TRUE(session.pumpUntil([&] { return !session.blueBack(); }, kWait))
        << "blue back stayed with data";
}

TEST_F(DecodeSessionTest, StopAndDestroyEndItPlayingOrPaused) {
    for (const bool paused : {false, true}) {
        if (paused) {
            std::string error;
            ASSERT_TRUE(session.create(kAudioRenderDirectSound, {0, 0, 720, 576}, error)) << error;
            session.setStreamType(DECODER_STREAM_DV, nullptr);
        }
        const int64_t framesBefore = session.counts().frames;
        ASSERT_TRUE(pushAll(makeDv(streamgen::DvSystem::System625_50, 50).bytes));
        ASSERT_TRUE(session.pumpUntil([&] { return session.counts().frames >= framesBefore + 5; }, kWait));
        if (paused) {
            ASSERT_TRUE(session.pause());
        }
        const int stoppedBefore = session.eventCount(DECN_STOPPED);
        {
            testsupport::Watchdog bound(std::chrono::seconds(10));  // a hang in Stop or Destroy aborts
            session.end();
        }
        EXPECT_GT(session.eventCount(DECN_STOPPED), stoppedBefore) << (paused ? "paused" : "playing");
        EXPECT_TRUE(session.blueBack()) << "the stop leaves blue back on";
    }
}

}  // namespace
}  // namespace decoderun::test
