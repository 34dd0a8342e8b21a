#include <gtest/gtest.h>

#include "DialogTestFixture.h"

namespace app::test {
namespace {

class NotificationsTest : public DialogTest {
protected:
    NotificationsTest() {
        libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
        start();
        log.clear();
    }

    void timecode(PackedTimecode value) {
        plat::postMessage(m_Port->handle(), WM_CAPTURE_TIMECODE, 0, value);
        m_Port->dispatch();
    }
    void decoderEvent(int32_t event, int64_t value) {
        plat::postMessage(m_Port->handle(), WM_DECODER_EVENT, static_cast<uint64_t>(event), value);
        m_Port->dispatch();
    }
    // The dialog as after a successful OnRecord.
    void recording() {
        view.setEnabled(Control::Record, false);
        view.setLatched(LatchButton::Record, true);
        view.setLatched(LatchButton::Stop, false);
        for (Control c : {Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
            view.setEnabled(c, false);
        view.recordingIndicator = true;
        dlg->setRecording(true);
        log.clear();
    }
    std::u16string length(int32_t rate, int32_t kind, int64_t frames) {
        status(CAPN_FRAME_RATE, rate);
        status(CAPN_PULLDOWN, kind);
        status(CAPN_FRAMES_RECORDED, frames);
        return view.fields[Field::Length];
    }
    bool inputControlsEnabled() const {
        for (Control c : {Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
            if (!view.enabled.at(c)) return false;
        return true;
    }
};

TEST_F(NotificationsTest, RecordedLengthByRateAndKind) {
    dlg->setRecording(true);
    struct Case {
        int32_t rate;
        int32_t kind;
        int64_t frames;
        const char16_t* shown;
    };
    const Case cases[] = {
        // 29.97 drop frame: the first two frame numbers of each minute but every tenth are skipped.
        {FRAMERATE_29_97, 0, 1799, u"00:00:59:29"},
        {FRAMERATE_29_97, 0, 1800, u"00:01:00:02"},
        {FRAMERATE_29_97, 0, 1800 + 27, u"00:01:00:29"},
        {FRAMERATE_29_97, 0, 1800 + 28, u"00:01:01:00"},
        {FRAMERATE_29_97, 0, 3598, u"00:02:00:02"},
        {FRAMERATE_29_97, 0, 17982, u"00:10:00:00"},
        {FRAMERATE_29_97, 0, 107892, u"01:00:00:00"},
        // 29.97 carrying 24p counts 24 a second without drop.
        {FRAMERATE_29_97, 1, 86400, u"01:00:00:00"},
        {FRAMERATE_25, 0, 90000, u"01:00:00:00"},
        {FRAMERATE_25, 0, 90000 + 25 * 61 + 7, u"01:01:01:07"},
        {FRAMERATE_23_976, 0, 86400, u"01:00:00:00"},
        {FRAMERATE_24, 2, 48, u"00:00:02:00"},
        {FRAMERATE_30, 0, 108000, u"01:00:00:00"},
        {FRAMERATE_50, 0, 180000, u"01:00:00:00"},
        {FRAMERATE_50, 3, 90000, u"01:00:00:00"},
        {FRAMERATE_59_94, 0, 2 * 107892, u"01:00:00:00"},
        {FRAMERATE_59_94, 1, 86400, u"01:00:00:00"},
        {FRAMERATE_60, 0, 216000, u"01:00:00:00"},
        // Nothing to count: no rate, an unknown rate, no frames.
        {-1, 0, 5000, u"00:00:00:00"},
        {9, 0, 5000, u"00:00:00:00"},
        {FRAMERATE_25, 0, 0, u"00:00:00:00"},
        {FRAMERATE_25, 0, -1, u"00:00:00:00"},
        {FRAMERATE_25, 0, 0xFFFFFFFFll, u"00:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.kind << " " << c.frames);
        EXPECT_EQ(length(c.rate, c.kind, c.frames), c.shown);
    }
    EXPECT_TRUE(log.only("CaptureSaveEnd").empty());
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(NotificationsTest, TwelveHoursStopTheRecordingWithOneMessage) {
    struct Case {
        int32_t rate;
        int32_t kind;
        int64_t frames;
    };
    for (const Case& c : {Case{FRAMERATE_29_97, 0, 1294704}, Case{FRAMERATE_25, 0, 1080000},
                          Case{FRAMERATE_50, 0, 2160000}}) {
        SCOPED_TRACE(c.frames);
        recording();
        view.boxes.clear();
        // A frames message queued behind the limit is handled inside the box: no second stop or box.
        view.whileBoxOpen = [&] { status(CAPN_FRAMES_RECORDED, c.frames + 1); };
        const std::u16string before = length(c.rate, c.kind, c.frames);
        EXPECT_EQ(log.only("CaptureSaveEnd"), Calls{"CaptureSaveEnd"});
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].text, u"The recording length reached the limitation. Stopped recording.");
        EXPECT_EQ(view.boxes[0].caption, u"Information");
        EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);
        EXPECT_TRUE(inputControlsEnabled());
        EXPECT_NE(before, u"12:00:00:00");  // the length is not drawn at the limit
        view.whileBoxOpen = nullptr;
        status(CAPN_RECORDING_STOPPED, STOP_LENGTH_LIMIT);
    }
}

TEST_F(NotificationsTest, FormatSizeRateAndFreeSpaceTexts) {
    struct Case {
        int32_t code;
        int64_t value;
        Field field;
        const char16_t* shown;
    };
    const Case cases[] = {
        {CAPN_FORMAT, 0, Field::Format, u"HDV 1080/60i"},
        {CAPN_FORMAT, 13, Field::Format, u"HDV 720/24P"},
        {CAPN_FORMAT, 17, Field::Format, u"DV 576/50i"},
        {CAPN_FORMAT, 21, Field::Format, u"MotionJPEG"},
        {CAPN_FORMAT, 19, Field::Format, u"MPEG2-TS"},
        {CAPN_FORMAT, 22, Field::Format, u"その他"},
        {CAPN_FORMAT, -1, Field::Format, u"その他"},
        {CAPN_FRAME_RATE, 1, Field::FrameRate, u"23.976"},
        {CAPN_FRAME_RATE, 4, Field::FrameRate, u"29.97"},
        {CAPN_FRAME_RATE, 8, Field::FrameRate, u"60.00"},
        {CAPN_FRAME_RATE, 0, Field::FrameRate, u""},
        {CAPN_FRAME_RATE, 9, Field::FrameRate, u""},
        {CAPN_WIDTH, 1440, Field::Width, u"1440"},
        {CAPN_HEIGHT, 1080, Field::Height, u"1080"},
        {CAPN_DISK_FREE_MB, 123456, Field::DiskSpace, u"123456"},
        {CAPN_DISK_FREE_MB, -5, Field::DiskSpace, u"-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.value);
        view.fields[c.field] = u"stale";
        status(c.code, c.value);
        EXPECT_EQ(view.fields[c.field], c.shown);
    }
    // The bit rate posted before the format: whole megabits and the truncated first decimal.
    for (auto [rate, shown] :
         {std::pair{25000000, u"MPEG2-TS 25.0 Mbps"}, std::pair{19799999, u"MPEG2-TS 19.7 Mbps"},
          std::pair{-1294967296, u"MPEG2-TS 3000.0 Mbps"}}) {
        status(CAPN_VIDEO_BITRATE, rate);
        status(CAPN_FORMAT, 19);
        EXPECT_EQ(view.fields[Field::Format], shown);
    }
}

TEST_F(NotificationsTest, TimeCodeTextsAndUnknownValues) {
    timecode(0x01234520);
    EXPECT_EQ(view.fields[Field::TimeCode], u"01:23:45:20");
    // Bits outside the BCD digits are flags and do not count.
    timecode(0xC0A3D5E9);
    EXPECT_EQ(view.fields[Field::TimeCode], u"00:23:55:29");
    for (PackedTimecode unknown : {0xFFFFFFFFu, 0x3F7F7F3Fu, 0x7FFFFF3Fu}) {
        timecode(unknown);
        EXPECT_EQ(view.fields[Field::TimeCode], u"--:--:--:--");
    }
}

TEST_F(NotificationsTest, PreviewShapeIsTheCentredWidestFourByThreeOrTheWholeArea) {
    view.area = {10, 20, 558, 380};  // 548 x 360
    status(CAPN_ASPECT, ASPECT_4_3);
    EXPECT_EQ(view.preview, (ClientRect{44, 20, 524, 380}));
    EXPECT_EQ(log.only("DecoderSetPreviewSize"), Calls{"DecoderSetPreviewSize 44 20 524 380"});
    for (int32_t aspect : {int32_t(ASPECT_SQUARE), int32_t(ASPECT_16_9), int32_t(ASPECT_2_21), 0}) {
        status(CAPN_ASPECT, aspect);
        EXPECT_EQ(view.preview, view.area);
    }
    EXPECT_EQ(log.only("DecoderSetPreviewSize").back(), "DecoderSetPreviewSize 10 20 558 380");
}

TEST_F(NotificationsTest, StreamDetectedSetsTheDecoderKindAndEnablesByKind) {
    struct Case {
        int32_t kind;
        Calls decoderCalls;
        bool recordButtons;
    };
    const Case cases[] = {
        {STREAM_DV, {"DecoderSetStreamType 2"}, true},
        {STREAM_MPEG2TS, {"DecoderSetStreamType 1"}, true},
        {STREAM_YUV422, {}, false},
        {STREAM_MJPEG, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        view.enabled.clear();
        log.clear();
        status(CAPN_STREAM_DETECTED, c.kind);
        EXPECT_EQ(log.calls, c.decoderCalls);
        EXPECT_EQ(dlg->streamType(), c.kind);
        EXPECT_TRUE(inputControlsEnabled());
        EXPECT_EQ(view.recordButtonsEnabled(), c.recordButtons);
    }
}

TEST_F(NotificationsTest, StreamDetectedWhileRecordingLeavesTheRecordingAlone) {
    recording();
    status(CAPN_STREAM_DETECTED, STREAM_MPEG2TS);
    EXPECT_EQ(log.calls, Calls{"DecoderSetStreamType 1"});
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(dlg->recording());
    EXPECT_FALSE(view.enabled[Control::Record]);
    EXPECT_TRUE(view.enabled[Control::Stop]);
    for (Control c : {Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
        EXPECT_FALSE(view.enabled[c]);
}

TEST_F(NotificationsTest, RecordingStoppedForAnyReasonReturnsToIdleWithItsMessage) {
    struct Case {
        int32_t reason;
        const char16_t* text;  // null: no box
    };
    const Case cases[] = {
        {STOP_DECK, nullptr},
        {STOP_USER, nullptr},
        {STOP_STREAM_ERROR, u"Stream error detected. Stopped recording."},
        {STOP_DISK_FULL, u"Not enough remaining space in HDD. Stopped recording."},
        {STOP_LENGTH_LIMIT, nullptr},
    };
    status(CAPN_FRAME_RATE, FRAMERATE_25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        recording();
        view.boxes.clear();
        view.fields[Field::Length] = u"00:00:01:00";
        // The lamp and the length follow the stop before the box is read. A free space and a frame
        // count posted behind the stop (frames that never reached the file) arrive while the box
        // is open.
        bool lampOutAtBox = false;
        std::u16string lengthAtBox = u"?";
        view.whileBoxOpen = [&] {
            lampOutAtBox = !view.recordingIndicator;
            lengthAtBox = view.fields[Field::Length];
            status(CAPN_DISK_FREE_MB, 1000);
            status(CAPN_FRAMES_RECORDED, 1503);
        };
        view.fields[Field::DiskSpace] = u"1000";
        status(CAPN_RECORDING_STOPPED, c.reason);
        EXPECT_FALSE(dlg->recording());
        EXPECT_FALSE(view.isLatched(LatchButton::Record));
        EXPECT_TRUE(view.isLatched(LatchButton::Stop));
        EXPECT_TRUE(view.enabled[Control::Record]);
        EXPECT_TRUE(inputControlsEnabled());
        EXPECT_FALSE(view.recordingIndicator);
        EXPECT_EQ(view.fields[Field::Length], u"");
        EXPECT_EQ(view.fields[Field::DiskSpace], u"");
        EXPECT_EQ(dlg->settings().endStatus, 0);
        EXPECT_EQ(log.only("SaveSettings").size(), 1u);
        EXPECT_EQ(log.calls.back(), "WriteSaveDir " + folders.saveDir);
        if (c.text) {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, c.text);
            EXPECT_EQ(view.boxes[0].caption, u"Information");
            EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);
            EXPECT_TRUE(lampOutAtBox);
            EXPECT_EQ(lengthAtBox, u"");
        } else {
            EXPECT_TRUE(view.boxes.empty());
        }
        view.whileBoxOpen = nullptr;
    }
}

TEST_F(NotificationsTest, DetectionResetWhileRecordingKeepsStopEnabled) {
    recording();
    status(CAPN_DETECTION_RESET, RESET_STREAM_LOST);
    EXPECT_TRUE(dlg->recording());
    EXPECT_TRUE(view.enabled[Control::Stop]);
    EXPECT_FALSE(view.enabled[Control::Record]);
}

TEST_F(NotificationsTest, DetectionResetRebuildsTheDecoderAndForgetsTheFrameKind) {
    // An MPEG-2 stream carrying 24p, then a DV one that posts no kind.
    status(CAPN_PULLDOWN, 1);
    status(CAPN_VIDEO_BITRATE, 25000000);
    status(CAPN_STREAM_DETECTED, STREAM_MPEG2TS);
    view.fields[Field::Format] = u"HDV 1080/24P";
    log.clear();
    status(CAPN_DETECTION_RESET, RESET_STREAM_LOST);
    EXPECT_EQ(log.calls, (Calls{"CaptureDecoderReset", "DecoderReset 1"}));
    EXPECT_EQ(view.fields[Field::Format], u"");
    EXPECT_FALSE(view.enabled[Control::Record]);
    EXPECT_FALSE(view.enabled[Control::Stop]);
    EXPECT_FALSE(view.enabled[Control::Screenshot]);
    status(CAPN_FORMAT, 19);
    EXPECT_EQ(view.fields[Field::Format], u"MPEG2-TS");

    // Still timed as 24p the DV length would read 00:01:15:00.
    dlg->setRecording(true);
    status(CAPN_FRAME_RATE, FRAMERATE_29_97);
    status(CAPN_STREAM_DETECTED, STREAM_DV);
    status(CAPN_FRAMES_RECORDED, 1800);
    EXPECT_EQ(view.fields[Field::Length], u"00:01:00:02");

    // Without a decoder only the kind is forgotten.
    libraries.decoderCreated = 0;
    status(CAPN_PULLDOWN, 1);
    view.fields[Field::Format] = u"DV 480/60i";
    log.clear();
    status(CAPN_DETECTION_RESET, RESET_REQUESTED);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(view.fields[Field::Format], u"DV 480/60i");
    status(CAPN_FRAMES_RECORDED, 1800);
    EXPECT_EQ(view.fields[Field::Length], u"00:01:00:02");
}

// The end of a tape: no texts of the stream that is gone, the rate included; when the deck plays
// again, a fresh detection announces the stream (and enables the buttons). A pause or a lost stream
// asks for none: the library detects a lost stream afresh itself.
TEST_F(NotificationsTest, DeckPlayingAfterAStopAsksForAFreshDetection) {
    status(CAPN_FRAME_RATE, FRAMERATE_25);
    status(CAPN_STREAM_DETECTED, STREAM_DV);
    const struct {
        int32_t reason;
        bool freshDetection;
    } cases[] = {
        {RESET_DECK_STOP, true},
        {RESET_DECK_STOP_VENDOR, true},
        {RESET_STREAM_LOST, false},
    };
    for (const auto& c : cases) {
        view.fields[Field::FrameRate] = u"25.00";
        log.clear();
        status(CAPN_DETECTION_RESET, c.reason);
        EXPECT_EQ(log.calls, (Calls{"CaptureDecoderReset", "DecoderReset 1"})) << c.reason;
        EXPECT_EQ(view.fields[Field::FrameRate], u"") << c.reason;
        log.clear();
        status(CAPN_PLAY_ENTERED, 10);
        status(CAPN_PLAY_ENTERED, 10);  // played again after a pause
        Calls expected = {"DecoderSetAudioMute 0 10"};
        if (c.freshDetection) expected.push_back("CaptureAllReset 0");
        expected.push_back("DecoderSetAudioMute 0 10");
        EXPECT_EQ(log.calls, expected) << c.reason;
    }
}

// A deck that stops (the end of its tape) sends no stream: the time-code field says so, and keeps
// saying it over the stopped deck's time codes while the deck stays stopped. A deck found stopped
// when chosen says it too; a deck that moves again shows its time code.
TEST_F(NotificationsTest, StoppedTapeIsSaidWhileTheDeckStaysStopped) {
    for (int offset : {0, 1}) {
        languageOffset = offset;
        libraries.devices = {makeDevice(u"DV Deck", kDeckPath, BUS_AVC)};
        start();
        const std::u16string stopped = offset ? u"テープ停止" : u"Tape stopped";
        status(CAPN_STREAM_DETECTED, STREAM_DV);
        timecode(0x00000510);
        status(CAPN_RECORDING_STOPPED, STOP_DECK);
        status(CAPN_DETECTION_RESET, RESET_DECK_STOP);
        status(CAPN_DECK_STATUS, DECK_STOP);
        EXPECT_EQ(view.fields[Field::TimeCode], stopped);
        timecode(0x00000520);
        EXPECT_EQ(view.fields[Field::TimeCode], stopped);
        // The deck chosen again is still stopped (its state is not posted again); another device
        // has no such state.
        view.selected = 0;
        dlg->OnSelchangeVideoInput();
        timecode(0x00000400);
        EXPECT_EQ(view.fields[Field::TimeCode], stopped);
        // The deck rewinds: the words go, and its time codes show before any stream comes.
        status(CAPN_DECK_STATUS, DECK_REW);
        EXPECT_EQ(view.fields[Field::TimeCode], u"");
        timecode(0x00000400);
        EXPECT_EQ(view.fields[Field::TimeCode], u"00:00:04:00");
        status(CAPN_DECK_STATUS, DECK_STOP);
        EXPECT_EQ(view.fields[Field::TimeCode], stopped);
        status(CAPN_PLAY_ENTERED, 10);
        status(CAPN_DECK_STATUS, DECK_PLAY);
        EXPECT_EQ(view.fields[Field::TimeCode], u"");
        status(CAPN_STREAM_DETECTED, STREAM_DV);
        timecode(0x00000401);
        EXPECT_EQ(view.fields[Field::TimeCode], u"00:00:04:01");
    }
}

// The decoder calls the meter only while it plays: its stop empties the meter.
TEST_F(NotificationsTest, DecoderStopEmptiesTheLevelMeter) {
    decoderEvent(DECN_INIT_DONE, 0);
    EXPECT_EQ(view.levelMeterClears, 0);
    decoderEvent(DECN_STOPPED, 0);
    EXPECT_EQ(view.levelMeterClears, 1);
}

TEST_F(NotificationsTest, DecoderEventsMutePauseAndModel) {
    decoderEvent(DECN_INIT_DONE, 0);
    EXPECT_TRUE(dlg->decoderRunning());
    decoderEvent(DECN_VIDEO_RENDER_FAILED, 0);
    EXPECT_EQ(log.calls, (Calls{"CaptureDecoderReset", "DecoderReset 1"}));
    decoderEvent(DECN_STOPPED, 0);
    EXPECT_FALSE(dlg->decoderRunning());

    // A render failure of a decoder that is gone, an audio failure that is not fatal, the others.
    libraries.decoderCreated = 0;
    log.clear();
    for (int32_t event :
         {int32_t(DECN_VIDEO_RENDER_FAILED), int32_t(DECN_VIDEO_STARTED), int32_t(DECN_DECODE_ERROR)})
        decoderEvent(event, 1);
    decoderEvent(DECN_AUDIO_RENDER_FAILED, 0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(view.boxes.empty());

    status(CAPN_PLAY_LEFT, 0);
    status(CAPN_PLAY_ENTERED, 3);
    status(CAPN_PAUSED, 1);
    status(CAPN_PAUSED, 0);
    status(CAPN_MODEL, 2);
    EXPECT_EQ(log.calls, (Calls{"DecoderSetAudioMute 1 0", "DecoderSetAudioMute 0 3", "DecoderSetVSMode 1",
                                "DecoderSetInvalidBreak 0", "DecoderSetVSMode 0", "DecoderSetInvalidBreak 1",
                                "CaptureGetDeviceFilterList 0", "DecoderSetBlueBack 0"}));
}

}  // namespace
}  // namespace app::test
