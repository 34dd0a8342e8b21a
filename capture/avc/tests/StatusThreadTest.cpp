// One poll of the status thread: when it reads the device, the deck transitions it reports, the
// device mode and the hand-over of time codes.
#include <functional>

#include "StatusFixture.h"

namespace capture::avc::test {
namespace {

using Statuses = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(StatusFixture, NoDeviceCallUnlessTheUnitIsPolled) {
    struct Case {
        const char* name;
        std::function<void(StatusFixture&)> setup;
    };
    const Case cases[] = {
        {"USB device", [](auto& t) { t.host.bus = BUS_USB; }},
        {"other bus", [](auto& t) { t.host.bus = BUS_OTHER; }},
        {"status disabled", [](auto& t) { t.host.enabled = false; }},
        {"YUV stream", [](auto& t) { t.host.stream = STREAM_YUV422; }},
        {"Motion-JPEG stream", [](auto& t) { t.host.stream = STREAM_MJPEG; }},
        {"no stream", [](auto& t) { t.host.stream = STREAM_NONE; }},
        {"no device object", [](auto& t) { t.guard.exchange(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialize(MODEL_KESSA);
        host.bus = BUS_AVC;
        host.enabled = true;
        host.stream = STREAM_DV;
        guard.exchange(&fake);
        c.setup(*this);
        status.pollOnce();
        EXPECT_TRUE(fake.calls().empty());
        EXPECT_TRUE(window.messages().empty());
    }
}

TEST_F(StatusFixture, NoDeviceCallBeforeTheModelWasAsked) {
    fake.clearCalls();
    status.pollOnce();
    EXPECT_TRUE(fake.calls().empty());
}

struct DeckStep {
    int32_t deck;  // DeckCode the device object reports
    bool recording;
    Statuses posted;
    bool offPlay;
};

TEST_F(StatusFixture, DeviceObjectDeckTransitions) {
    initialize(MODEL_NONE);
    const DeckStep steps[] = {
        {DECK_STOP, false, {{CAPN_DECK_STATUS, 38}}, false},  // the first reading always posts
        {DECK_PLAY, false, {{CAPN_PLAY_ENTERED, 10}, {CAPN_PAUSED, 0}, {CAPN_DECK_STATUS, 36}}, false},
        {DECK_PAUSE,
         true,
         {{CAPN_RECORDING_STOPPED, 0}, {CAPN_PLAY_LEFT, 0}, {CAPN_PAUSED, 1}, {CAPN_DECK_STATUS, 37}},
         true},
        {DECK_FF, false, {{CAPN_DECK_STATUS, 40}}, true},
        {DECK_PLAY, false, {{CAPN_PLAY_ENTERED, 10}, {CAPN_PAUSED, 0}, {CAPN_DECK_STATUS, 36}}, false},
        {DECK_PLAY, true, {}, false},
        // An unreadable state is not a transition: PLAY and the recording go on.
        {DECK_STATUS_UNKNOWN, true, {}, false},
        {DECK_STOP,
         true,
         {{CAPN_RECORDING_STOPPED, 0}, {CAPN_DETECTION_RESET, RESET_DECK_STOP}, {CAPN_DECK_STATUS, 38}},
         false},
    };
    int restarts = 0;
    for (const DeckStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "deck " << step.deck);
        window.clear();
        fake.setDeckMode(step.deck);
        host.isRecording = step.recording;
        status.pollOnce();
        EXPECT_EQ(statuses(), step.posted);
        EXPECT_EQ(status.deckOffPlay(), step.offPlay);
        if (step.deck == DECK_PLAY && !step.posted.empty()) ++restarts;
        EXPECT_EQ(host.previewRestarts.load(), restarts);
    }
    EXPECT_EQ(status.deckStatus(), DECK_STOP);
    EXPECT_FALSE(host.isRecording.load());
    EXPECT_EQ(host.resets.load(), 0);
}

TEST_F(StatusFixture, KessaDeckTransitions) {
    sim.settings[0x10] = 0;  // input from the deck
    initialize(MODEL_KESSA);
    struct Step {
        std::pair<uint8_t, uint8_t> deck;
        bool recording;
        Statuses posted;
    };
    const Step steps[] = {
        {{0xC4, 0x60}, false, {{CAPN_DECK_STATUS, 38}}},
        {{0xC3, 0x75}, false, {{CAPN_PLAY_ENTERED, 10}, {CAPN_PAUSED, 0}, {CAPN_DECK_STATUS, 36}}},
        {{0xC3, 0x30}, true, {}},  // not a state of the table
        {{0xC3, 0x7D},
         true,
         {{CAPN_RECORDING_STOPPED, 0}, {CAPN_PLAY_LEFT, 0}, {CAPN_PAUSED, 1}, {CAPN_DECK_STATUS, 2}}},
        {{0xC3, 0x75}, true, {{CAPN_PLAY_ENTERED, 10}, {CAPN_PAUSED, 0}, {CAPN_DECK_STATUS, 36}}},
        {{0xC4, 0x60},
         true,
         {{CAPN_RECORDING_STOPPED, 0},
          {CAPN_DETECTION_RESET, RESET_DECK_STOP_VENDOR},
          {CAPN_DECK_STATUS, 38}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << int(step.deck.first) << " " << int(step.deck.second));
        window.clear();
        sim.deck = step.deck;
        host.isRecording = step.recording;
        status.pollOnce();
        EXPECT_EQ(statuses(), step.posted);
    }
    EXPECT_EQ(fake.callCount("GetDeckMode"), 0u);
}

TEST_F(StatusFixture, FailedDeckReadingChangesNothing) {
    initialize(MODEL_NONE);
    fake.setDeckMode(DECK_PLAY);
    status.pollOnce();
    window.clear();
    fake.setDeckMode(DECK_STOP, E_FAIL);
    host.isRecording = true;
    status.pollOnce();
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(status.deckStatus(), DECK_PLAY);
    EXPECT_TRUE(host.isRecording.load());
}

TEST_F(StatusFixture, DeviceModeChangeResetsDetection) {
    initialize(MODEL_NONE);
    status.setDeviceMode(DEVICE_MODE_VCR);
    fake.setDeviceType(DEVICE_MODE_CAMERA);
    status.pollOnce();
    EXPECT_EQ(host.resets.load(), 1);
    EXPECT_EQ(host.lastResetNotify.load(), 0);
    EXPECT_EQ(status.deviceMode(), DEVICE_MODE_CAMERA);
    EXPECT_EQ(fake.callCount("GetDeckMode"), 0u);  // a camera has no deck to follow
    EXPECT_TRUE(statuses().empty());               // no CAPN_DEVICE_MODE from here

    status.pollOnce();
    EXPECT_EQ(host.resets.load(), 1);
}

// A failed mode query must not count as a change to "unknown": that would reset the detection
// and could end an HDV recording.
TEST_F(StatusFixture, FailedModeQueryIsIgnored) {
    initialize(MODEL_NONE);
    status.setDeviceMode(DEVICE_MODE_VCR);
    fake.setDeviceType(DEVICE_MODE_VCR, E_FAIL);
    status.pollOnce();
    EXPECT_EQ(host.resets.load(), 0);
    EXPECT_EQ(status.deviceMode(), DEVICE_MODE_VCR);

    sim.settings[0x10] = 0;
    initialize(MODEL_KESSA);
    fake.setRawHandler([this](uint8_t* f, int* length) {
        return f[fmt::VF_FUNCTION] == 0x70 ? E_FAIL : sim.answer(f, length);
    });
    status.pollOnce();
    EXPECT_EQ(host.resets.load(), 0);
    EXPECT_EQ(status.deviceMode(), DEVICE_MODE_VCR);
}

TEST_F(StatusFixture, DeviceTimecodeWhileTheDeckDoesNotPlay) {
    initialize(MODEL_NONE);
    fake.setTimecode(0x01020304);
    status.pollOnce();  // deck stopped
    EXPECT_EQ(timecodes(), std::vector<PackedTimecode>{0x01020304});
    EXPECT_TRUE(status.deviceTimecode());

    // Playing, the stream carries the time code: the capture thread takes over.
    window.clear();
    fake.setDeckMode(DECK_PLAY);
    status.pollOnce();
    EXPECT_TRUE(timecodes().empty());
    EXPECT_FALSE(status.deviceTimecode());

    // A reader that succeeds without a value gives "no time code".
    window.clear();
    fake.setDeckMode(DECK_STOP);
    fake.setTimecode(std::nullopt);
    status.pollOnce();
    ASSERT_EQ(timecodes().size(), 1u);
    EXPECT_TRUE(IsTimecodeUnknown(timecodes()[0]));

    // Camera mode: nothing is read and the hand-over stays as it was.
    window.clear();
    fake.setDeviceType(DEVICE_MODE_CAMERA);
    status.pollOnce();
    EXPECT_TRUE(timecodes().empty());
    EXPECT_TRUE(status.deviceTimecode());
}

TEST_F(StatusFixture, NoTimecodeMessageNoTimecode) {
    initialize(MODEL_NONE);
    notifier.setTimecodeMessage(0);
    status.pollOnce();
    EXPECT_EQ(fake.callCount("GetTimecode"), 0u);
    EXPECT_FALSE(status.deviceTimecode());
    EXPECT_TRUE(timecodes().empty());
}

TEST_F(StatusFixture, KessaTimecodeBySource) {
    fake.setTimecode(0x00000102);
    // Input from the deck, VCR mode: the Kessa's own time code.
    sim.settings[0x10] = 0;
    initialize(MODEL_KESSA);
    status.pollOnce();
    EXPECT_EQ(timecodes(), std::vector<PackedTimecode>{0x01563412});
    EXPECT_TRUE(status.deviceTimecode());

    // Its time-code query failing posts "no time code".
    window.clear();
    fake.setRawHandler([this](uint8_t* f, int* length) {
        return f[fmt::VF_FUNCTION] == 0x08 ? E_FAIL : sim.answer(f, length);
    });
    status.pollOnce();
    EXPECT_EQ(timecodes(), std::vector<PackedTimecode>{0xFFFFFFFF});

    // Another input: the device object's reader, without following the deck.
    window.clear();
    sim.settings[0x10] = 2;
    fake.clearCalls();
    status.pollOnce();
    EXPECT_EQ(timecodes(), std::vector<PackedTimecode>{0x00000102});
    EXPECT_TRUE(statuses().empty());

    // Input from the deck in camera mode: nothing posted, the capture thread takes over.
    window.clear();
    sim.settings[0x10] = 0;
    sim.deviceMode[0] = 0x38;
    status.pollOnce();
    EXPECT_TRUE(timecodes().empty());
    EXPECT_FALSE(status.deviceTimecode());
    EXPECT_EQ(host.resets.load(), 1);
}

TEST(StatusPause, RestOfThePeriodOrTheMinimum) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 250}, {100, 150}, {249, 1}, {250, 50}, {4000, 50}};
    for (const auto& [taken, pause] : cases) EXPECT_EQ(statusPauseMs(taken), pause) << taken;
}

}  // namespace
}  // namespace capture::avc::test
