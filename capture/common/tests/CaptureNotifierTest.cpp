/*
 * Checks CaptureNotifier against a recording window that logs every message posted or sent to it.
 * Negative status values must keep their sign, and time codes must go out only once a time-code
 * message is set, with all 32 bits intact. Texts must arrive as WM_COPYDATA with the terminator
 * counted in their byte size. An unset window, a destroyed window or a zero status message must
 * receive nothing.
 */
#include "CaptureNotifier.h"

#include <gtest/gtest.h>

#include "RecordingWindow.h"

namespace {

using Statuses = std::vector<std::pair<int32_t, int32_t>>;

TEST(CaptureNotifier, PostsStatusValuesAsTwosComplement) {
    plat::RecordingWindow window;
    capture::CaptureNotifier notifier;
    notifier.setWindow(window.handle(), WM_CAPTURE_STATUS);
    notifier.postStatus(CAPN_AUDIO_STATUS, AUDIO_NO_PCM);
    notifier.postStatus(CAPN_DEVICE_MODE, DEVICE_MODE_UNKNOWN);
    notifier.postStatus(CAPN_DISK_FREE_MB, INT32_MIN);
    notifier.postStatus(CAPN_RECORDING_STOPPED, STOP_USER);
    // AUDIO_NO_PCM and DEVICE_MODE_UNKNOWN are expected to arrive as -1 and STOP_USER as 1, and
    // INT32_MIN must pass unchanged through the 64-bit message parameters.
    EXPECT_EQ(window.statuses(WM_CAPTURE_STATUS), (Statuses{{CAPN_AUDIO_STATUS, -1},
                                                            {CAPN_DEVICE_MODE, -1},
                                                            {CAPN_DISK_FREE_MB, INT32_MIN},
                                                            {CAPN_RECORDING_STOPPED, 1}}));
    const auto messages = window.messages();
    EXPECT_EQ(messages[0].lParam, -1) << "negative values keep their sign in lParam";
    // Status notices are posted, not sent, so the recording window marks them as not sent.
    EXPECT_FALSE(messages[0].sent);
}

TEST(CaptureNotifier, PostsTimecodesOnlyWithATimecodeMessage) {
    plat::RecordingWindow window;
    capture::CaptureNotifier notifier;
    notifier.setWindow(window.handle(), WM_CAPTURE_STATUS);
    // The time-code message is still 0 here, so this post is dropped even though a window is set.
    notifier.postTimecode(0x01020304);
    EXPECT_TRUE(window.messages().empty()) << "time-code message 0 posts nothing";

    notifier.setTimecodeMessage(WM_CAPTURE_TIMECODE);
    notifier.postTimecode(0x01020304);
    notifier.postTimecode(0xFFFFFFFFu);
    notifier.postTimecode(TIMECODE_UNKNOWN);
    const auto messages = window.messages();
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.message, WM_CAPTURE_TIMECODE);
        EXPECT_EQ(m.wParam, 0u);
    }
    EXPECT_EQ(static_cast<uint32_t>(messages[0].lParam), 0x01020304u);
    EXPECT_EQ(static_cast<uint32_t>(messages[1].lParam), 0xFFFFFFFFu);
    // An all-ones value counts as an unknown time code, just as TIMECODE_UNKNOWN itself does.
    EXPECT_TRUE(IsTimecodeUnknown(static_cast<uint32_t>(messages[1].lParam)));
    EXPECT_EQ(static_cast<uint32_t>(messages[2].lParam), TIMECODE_UNKNOWN);
}

TEST(CaptureNotifier, SendsTextsAsCopyDataWithTheirTerminator) {
    plat::RecordingWindow window;
    capture::CaptureNotifier notifier;
    notifier.setWindow(window.handle(), WM_CAPTURE_STATUS);
    const std::u16string path = u"/v/Mat01.dv";  // 11 characters
    const std::u16string twelve = u"/v/Mat001.dv";
    // The byte counts follow (characters + 1) × 2: 12 characters give 26 bytes, 11 give 24, and
    // the empty text gives 2 for its terminator alone.
    ASSERT_EQ(twelve.size(), 12u);
    notifier.sendText(CAPN_FILE_OPENED, twelve);
    notifier.sendText(CAPN_SPLIT_FILE_OPENED, path);
    notifier.sendText(CAPN_DEVICE_VERSION, u"");

    const auto messages = window.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].sent);
    EXPECT_EQ(messages[0].message, WM_COPYDATA);
    EXPECT_EQ(messages[0].copyDataCode, uint64_t(CAPN_FILE_OPENED));
    EXPECT_EQ(messages[0].copyDataBytes, 26u);
    EXPECT_EQ(messages[0].text, twelve);
    EXPECT_EQ(messages[1].copyDataCode, uint64_t(CAPN_SPLIT_FILE_OPENED));
    EXPECT_EQ(messages[1].copyDataBytes, 24u);
    EXPECT_EQ(messages[1].text, path);
    EXPECT_EQ(messages[2].copyDataBytes, 2u);
    EXPECT_EQ(messages[2].text, u"");
}

TEST(CaptureNotifier, NothingReachesAWindowThatIsGoneOrUnset) {
    capture::CaptureNotifier notifier;
    notifier.postStatus(CAPN_FORMAT, FORMAT_DV_480_60I);  // no window: no effect, no wait
    notifier.sendText(CAPN_FILE_OPENED, u"/v/a.dv");

    // The handle outlives its RecordingWindow, so the calls below go to a window that no longer
    // exists and must return without effect.
    WindowHandle stale;
    {
        plat::RecordingWindow window;
        stale = window.handle();
    }
    notifier.setWindow(stale, WM_CAPTURE_STATUS);
    notifier.setTimecodeMessage(WM_CAPTURE_TIMECODE);
    notifier.postStatus(CAPN_FORMAT, FORMAT_DV_480_60I);
    notifier.postTimecode(0);
    notifier.sendText(CAPN_FILE_OPENED, u"/v/a.dv");  // returns at once

    plat::RecordingWindow window;
    // A live window with status message 0: postStatus must post nothing at all.
    notifier.setWindow(window.handle(), 0);
    notifier.postStatus(CAPN_FORMAT, FORMAT_DV_480_60I);
    EXPECT_TRUE(window.messages().empty()) << "status message 0 posts nothing";
}

}  // namespace
