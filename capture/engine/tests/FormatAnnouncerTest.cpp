// What a poll's analysis found reaches the program's window in the order it was found, and the
// outcome of the analysis after it.
#include <gtest/gtest.h>

#include "CaptureNotify.h"
#include "FormatAnnouncer.h"
#include "RecordingWindow.h"

namespace capture {
namespace {

constexpr uint32_t kStatus = WM_CAPTURE_STATUS;
constexpr uint32_t kTimecode = WM_CAPTURE_TIMECODE;

TEST(FormatAnnouncerTest, FindingsInTheirOrderThenTheOutcome) {
    plat::RecordingWindow window;
    CaptureNotifier notifier;
    notifier.setWindow(window.handle(), kStatus);
    notifier.setTimecodeMessage(kTimecode);
    const FormatAnnouncer announcer(notifier);

    FormatFindings found;
    // A PAT that lists its program before the network: the order met, not a fixed one.
    found.add(CAPN_PMT_PID, 0x100);
    found.add(CAPN_NIT_PID, 0x10);
    found.add(CAPN_FORMAT, 17);
    AnalysisResult result;
    result.detectedNow = true;
    result.alignFailed = true;
    result.deckLeftAt = 0;
    result.timecode = PackedTimecode{};
    announcer.announce(found, result, STREAM_DV);

    EXPECT_EQ(window.statuses(kStatus),
              (std::vector<std::pair<int32_t, int32_t>>{{CAPN_PMT_PID, 0x100},
                                                        {CAPN_NIT_PID, 0x10},
                                                        {CAPN_FORMAT, 17},
                                                        {CAPN_STREAM_DETECTED, STREAM_DV},
                                                        {CAPN_DV_ALIGN_FAILED, 0},
                                                        {CAPN_PLAY_LEFT, 0},
                                                        {CAPN_PAUSED, 1}}));
    size_t timecodes = 0;
    for (const auto& m : window.messages()) timecodes += m.message == kTimecode;
    EXPECT_EQ(timecodes, 1u);
    EXPECT_TRUE(found.empty());

    // Findings are posted once: the next poll without news posts nothing.
    window.clear();
    announcer.announce(found, AnalysisResult{}, STREAM_DV);
    EXPECT_TRUE(window.messages().empty());
}

}  // namespace
}  // namespace capture
