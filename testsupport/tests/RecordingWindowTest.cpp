/*
 * Tests the recording window: sent and posted messages are kept as deep copies of their text and
 * records, and a hook can hold a sender, because a send returns only once the window has handled
 * the message.
 */
#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <thread>

#include "Event.h"
#include "SharedTypes.h"

namespace {

// Bounds every wait, so a broken window fails the test instead of hanging it.
constexpr uint32_t WATCHDOG_MS = 10'000;

TEST(RecordingWindow, KeepsDeepCopiesOfTextsAndRecords) {
    plat::RecordingWindow window;
    std::u16string text = u"/v/clip.dv";
    // The 10 characters plus the terminator, at 2 bytes each, make the 22 bytes checked below.
    CopyDataRecord data{32, static_cast<uint32_t>((text.size() + 1) * 2), text.c_str()};
    int64_t result = 0;
    ASSERT_TRUE(
        plat::sendMessage(window.handle(), WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data), &result));
    EXPECT_EQ(result, 1);
    text.assign(text.size(), u'x');  // the sender's text is gone after the call

    DeviceChangeRecord change{};
    change.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
    const std::u16string name = u"\\\\?\\avc#deck";
    std::copy(name.begin(), name.end(), change.Name);
    ASSERT_TRUE(plat::postMessage(window.handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                  reinterpret_cast<intptr_t>(&change)));
    // Changing the name after the post checks that the record was copied when it was posted.
    change.Name[0] = u'?';

    ASSERT_TRUE(plat::postMessage(window.handle(), WM_CAPTURE_STATUS, 26, -1));

    const auto messages = window.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].sent);
    EXPECT_EQ(messages[0].copyDataCode, 32u);
    EXPECT_EQ(messages[0].copyDataBytes, 22u);
    EXPECT_EQ(messages[0].text, u"/v/clip.dv");
    EXPECT_FALSE(messages[1].sent);
    EXPECT_EQ(messages[1].deviceName, name);
    EXPECT_EQ(window.statuses(WM_CAPTURE_STATUS), (std::vector<std::pair<int32_t, int32_t>>{{26, -1}}));
    window.clear();
    EXPECT_TRUE(window.messages().empty());
}

TEST(RecordingWindow, HookMayHoldASenderWhileTheTestLooks) {
    plat::RecordingWindow window;
    plat::Event release;
    // The hook blocks the sender until release is set.
    window.setHook([&](const plat::RecordedMessage&) { release.wait(WATCHDOG_MS); });
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        plat::sendMessage(window.handle(), 0x8100, 1, 2);
        returned = true;
    });
    // The message is already recorded while the hook still holds the sender, so this wait ends
    // before the send returns.
    EXPECT_TRUE(window.waitFor([](const auto& m) { return m.size() == 1; }, WATCHDOG_MS));
    EXPECT_FALSE(returned.load()) << "the send returns only when the window has handled it";
    // Setting release lets the hook return, which lets the send return and the thread finish.
    release.set();
    sender.join();
    EXPECT_TRUE(returned.load());
}

}  // namespace
