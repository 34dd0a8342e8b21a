// The engine's life cycle on the fake device object: initialisation and its notifications, the
// DV frame geometry, running the graph, device events, ending, and the threads across a repeated
// creation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ConverterScript.h"
#include "EngineFixture.h"
#include "File.h"
#include "StreamFixtures.h"
#include "Watchdog.h"

namespace capture::test {
namespace {

using LifeCycleTest = EngineFixture;

// Codes of the status messages and texts in arrival order.
std::vector<int64_t> sequence(const plat::RecordingWindow& window) {
    // Status messages give their wParam code and texts give their copy-data code, merged in
    // arrival order, so a text shows up in its place among the statuses; for example,
    // CAPN_DEVICE_VERSION falls between CAPN_MODEL and CAPN_DEVICE_MODE.
    std::vector<int64_t> out;
    for (const auto& m : window.messages()) {
        if (m.message == kStatusMsg) out.push_back(static_cast<int64_t>(m.wParam));
        if (m.message == WM_COPYDATA) out.push_back(static_cast<int64_t>(m.copyDataCode));
    }
    return out;
}

// For each converter model, the row gives Initialize's result, every code in arrival order (texts
// included), and the status pairs alone. Only MODEL_KESSA adds the four channel settings. The
// unknown models 4 and 0x0101 fail with no messages at all.
TEST_F(LifeCycleTest, InitialisationNotifiesByConverterModel) {
    const struct {
        int model;
        int result;
        std::vector<int64_t> codes;
        Statuses values;
    } rows[] = {
        {MODEL_NONE, 1, {CAPN_MODEL, CAPN_DEVICE_MODE}, {{CAPN_MODEL, 0}, {CAPN_DEVICE_MODE, 1}}},
        {MODEL_TAVRIN_PRO,
         1,
         {CAPN_MODEL, CAPN_DEVICE_VERSION, CAPN_DEVICE_MODE},
         {{CAPN_MODEL, 1}, {CAPN_DEVICE_MODE, 1}}},
        {MODEL_TAVRIN_MINI,
         1,
         {CAPN_MODEL, CAPN_DEVICE_VERSION, CAPN_DEVICE_MODE},
         {{CAPN_MODEL, 2}, {CAPN_DEVICE_MODE, 1}}},
        {MODEL_KESSA,
         1,
         {CAPN_MODEL, CAPN_DEVICE_VERSION, CAPN_SETTING_CH1, CAPN_SETTING_CH6, CAPN_SETTING_CH3,
          CAPN_SETTING_CH7, CAPN_DEVICE_MODE},
         {{CAPN_MODEL, 3},
          {CAPN_SETTING_CH1, 1},
          {CAPN_SETTING_CH6, 1},
          {CAPN_SETTING_CH3, 3},
          {CAPN_SETTING_CH7, 5},
          {CAPN_DEVICE_MODE, 1}}},
        {4, 0, {}, {}},
        {0x0101, 0, {}, {}},
    };
    // The fixture's engine is reused across rows, so each row ends with End and a cleared window,
    // and the next row starts from a fresh Create.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        scriptConverter(device, row.model);
        // open is told not to initialise, so the messages recorded come only from the Initialize
        // call below.
        open(STREAM_DV, BUS_AVC, false);
        EXPECT_EQ(engine->Initialize(), row.result);
        EXPECT_EQ(sequence(window), row.codes);
        EXPECT_EQ(statuses(), row.values);
        // The graph runs exactly once on success and is never started for a refused model.
        EXPECT_EQ(device.callCount("RunGraph"), row.result == 1 ? 1u : 0u);
        // Indexing by model − 1 takes the three converter models as 1, 2 and 3, the values
        // CAPN_MODEL reports for them.
        if (row.model >= MODEL_TAVRIN_PRO && row.model <= MODEL_KESSA) {
            const auto t = texts();
            ASSERT_EQ(t.size(), 1u);
            const char16_t* names[] = {u"Tavrin-Pro Ver-12345", u"Tavrin-Mini Ver-12345",
                                       u"Kessa I/O Ver-12345"};
            EXPECT_EQ(t[0].second, names[row.model - 1]);
        }
        engine->End();
        window.clear();
    }
}

// With every raw query failing, the model cannot be read, yet Initialize still succeeds and
// reports model 0.
TEST_F(LifeCycleTest, ModelQueryWithoutAnswerCountsAsNoConverter) {
    device.setRawFailures(testsupport::FakePivrex::ALWAYS);
    open(STREAM_DV, BUS_AVC, false);
    EXPECT_EQ(engine->Initialize(), 1);
    EXPECT_EQ(statuses().front(), std::make_pair(int32_t(CAPN_MODEL), 0));
    EXPECT_EQ(engine->model(), MODEL_NONE);
}

// In each known row, blocks = sequences × 150 and bytes = blocks × 80; for example, 12 × 150 =
// 1800 and 1800 × 80 = 144,000. System 2 is unknown and leaves every field at zero.
TEST_F(LifeCycleTest, VideoSystemGivesTheDvFrameGeometry) {
    const struct {
        int system;
        int result;
        DvFrameGeometry geometry;
    } rows[] = {
        {0, 1, {10, 1500, 120'000}},
        {1, 1, {12, 1800, 144'000}},
        {2, 0, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        scriptConverter(device, MODEL_NONE);
        device.setVideoSystem(row.system);
        open(STREAM_DV, BUS_AVC, false);
        EXPECT_EQ(engine->Initialize(), row.result);
        const DvFrameGeometry g = engine->dvGeometry();
        EXPECT_EQ(g.sequences, row.geometry.sequences);
        EXPECT_EQ(g.blocks, row.geometry.blocks);
        EXPECT_EQ(g.bytes, row.geometry.bytes);
        // An unknown system leaves the graph stopped.
        EXPECT_EQ(device.running(), row.result == 1);
        engine->End();
    }
}

// Once RunGraph succeeds again, ChangeDevice recovers without a new Create, so it starts the graph
// itself.
TEST_F(LifeCycleTest, GraphThatDoesNotRunFailsInitialiseAndChangeDevice) {
    scriptConverter(device, MODEL_NONE);
    device.setRunGraphResult(E_FAIL);
    open(STREAM_DV, BUS_AVC, false);
    EXPECT_EQ(engine->Initialize(), 0);
    EXPECT_EQ(engine->ChangeDevice(&video, &audio), 0);
    device.setRunGraphResult(S_OK);
    EXPECT_EQ(engine->ChangeDevice(&video, &audio), 1);
}

// Create still answers 1 when the video device cannot be opened, but no stream type is left
// behind, and ChangeDevice refuses to proceed afterwards.
TEST_F(LifeCycleTest, VideoDeviceThatCannotBeOpenedLeavesNoStreamType) {
    device.setOpenVideoResult(E_FAIL);
    device.setVideoFormatType(STREAM_DV);
    video = makeRecord(u"Camcorder", BUS_AVC, STREAM_DV);
    audio = makeRecord(u"Audio", BUS_OTHER, STREAM_PCM);
    EXPECT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
    EXPECT_EQ(engine->GetConnectType(nullptr), STREAM_NONE);
    // The audio record was made with STREAM_PCM, so this shows that Create overwrote it.
    EXPECT_EQ(audio.FormatType, STREAM_NONE);
    EXPECT_EQ(device.callCount("OpenVideoDevice"), 2u);  // tried once more
    EXPECT_GE(device.callCount("CloseDevice"), 1u);
    EXPECT_EQ(engine->ChangeDevice(&video, &audio), 0);
}

// Just after open, the record's device name stays empty. Only after ChangeDevice does
// GetConnectType copy the video record's name into it.
TEST_F(LifeCycleTest, ConnectTypeCopiesTheFormatOnlyIntoARecord) {
    open(STREAM_MPEG2TS);
    StreamFormatRecord format{};
    format.Width = 1234;
    EXPECT_EQ(engine->GetConnectType(nullptr), STREAM_MPEG2TS);
    EXPECT_EQ(engine->GetConnectType(&format), STREAM_MPEG2TS);
    EXPECT_EQ(plat::fixedText(format.DeviceName, DEVICE_NAME_CHARS), u"");
    EXPECT_EQ(engine->ChangeDevice(&video, &audio), 1);
    engine->GetConnectType(&format);
    EXPECT_EQ(plat::fixedText(format.DeviceName, DEVICE_NAME_CHARS), u"Camcorder");
}

// Event 2 arriving mid-recording closes the file, stops the recording with STOP_DECK and only then
// resets detection, in that order.
TEST_F(LifeCycleTest, RemovalDuringRecordingStopsItBeforeTheReset) {
    TempFolder folder;
    open(STREAM_DV);
    const std::u16string path = folder.path16() + u"/take.dv";
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    window.clear();
    EXPECT_EQ(engine->SetConnectType(2, nullptr, &video, &audio), STREAM_NONE);
    EXPECT_EQ(statuses(), (Statuses{{CAPN_FILE_CLOSED, 0},
                                    {CAPN_RECORDING_STOPPED, STOP_DECK},
                                    {CAPN_DETECTION_RESET, RESET_REQUESTED}}));
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(heldOpen(path));
    EXPECT_EQ(engine->currentStreamType(), STREAM_NONE);
}

// In an automatic split, the same event closes the current file but posts no stop. Names are the
// base plus a four-digit counter and the extension, and the arrival advances the counter from 0001
// to 0002.
TEST_F(LifeCycleTest, RemovalKeepsAnAutomaticSplitRecordingArmed) {
    TempFolder folder;
    open(STREAM_DV);
    const std::u16string base = folder.path16() + u"/tape";
    ASSERT_EQ(engine->AutoSplitSaveStart(base.c_str(), nullptr, 1), 1);
    window.clear();
    EXPECT_EQ(engine->SetConnectType(2, nullptr, &video, &audio), STREAM_NONE);
    EXPECT_EQ(statuses(), (Statuses{{CAPN_FILE_CLOSED, 0}, {CAPN_DETECTION_RESET, RESET_REQUESTED}}));
    EXPECT_TRUE(engine->isRecording());
    EXPECT_FALSE(heldOpen(base + u"0001.dv"));
    // The device comes back: the next name is ready for the free-space guard.
    DeviceChangeRecord arrival{};
    arrival.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
    EXPECT_EQ(engine->SetConnectType(1, &arrival, &video, &audio), STREAM_DV);
    EXPECT_EQ(engine->filePath(), base + u"0002.dv");
}

// Ending mid-recording stops it with STOP_STREAM_ERROR, unlike a removal, which uses STOP_DECK.
// The ring and the device are released as well.
TEST_F(LifeCycleTest, EndDuringRecordingClosesTheFile) {
    TempFolder folder;
    open(STREAM_DV);
    const std::u16string path = folder.path16() + u"/take.dv";
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    window.clear();
    EXPECT_EQ(engine->End(), 1);
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 0));
    EXPECT_EQ(statuses().back(), std::make_pair(int32_t(CAPN_RECORDING_STOPPED), int32_t(STOP_STREAM_ERROR)));
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(engine->hasDevice());
    EXPECT_EQ(engine->videoRing(), nullptr);
    EXPECT_EQ(device.refCount(), 1u);  // the engine's references are all released
}

// Two identical rounds show that End clears detection, so the same three frames are announced
// again; End itself posts no stream-lost reset.
TEST_F(LifeCycleTest, StreamIsDetectedAgainAfterEndAndCreate) {
    device.setVideoSystem(1);
    const std::vector<uint8_t> frames = dvStream(3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open(STREAM_DV);
        feedAndPoll(frames);
        EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_DV));
        window.clear();
        EXPECT_EQ(engine->End(), 1);
        EXPECT_FALSE(posted(CAPN_DETECTION_RESET, RESET_STREAM_LOST));
    }
}

// An engine that was never created makes no device call at all on End.
TEST_F(LifeCycleTest, EndWithoutCreateOnlyForgetsTheStreamType) {
    EXPECT_EQ(engine->End(), 1);
    EXPECT_EQ(engine->currentStreamType(), STREAM_NONE);
    EXPECT_TRUE(device.calls().empty());
}

// A second Create first tears the old device down (graph stopped, device closed, notifications
// unregistered, in that order) and then creates a new one, so at least four calls are expected.
// The video ring survives the change.
TEST_F(LifeCycleTest, RepeatedCreateReplacesTheDeviceObjectAndKeepsTheRing) {
    open(STREAM_DV);
    const uint8_t* ring = engine->videoRing();
    const ULONG before = device.refCount();
    ASSERT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
    EXPECT_EQ(engine->videoRing(), ring);
    EXPECT_EQ(device.refCount(), before);  // one released, one created
    const auto calls = device.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "StopGraph");
    EXPECT_EQ(calls[1].name, "CloseDevice");
    EXPECT_EQ(calls[2].name, "UnregisterDeviceNotify");
}

// ---- with the threads ----

class LifeCycleThreadsTest : public EngineFixture {
protected:
    // The base engine is replaced by one with its own threads, so these tests wait for messages
    // instead of calling Poll.
    void SetUp() override {
        EngineFixture::SetUp();
        engine = makeEngine(true);
    }
    // A Motion-JPEG device on USB: detected at the first poll that sees pictures.
    void createMotionJpeg() { createUsb(STREAM_MJPEG); }
    // Like a live source: audio, then a picture, again and again until the capture thread
    // announces the stream (true) or ten seconds have passed.
    bool capturesAPicture() {
        // Each attempt feeds 4000 bytes of PCM and then a 1000-byte picture, and waits up to 200
        // ms for the announcement; 50 attempts make the ten seconds.
        const std::vector<uint8_t> pcm(4000, 1);
        const std::vector<uint8_t> picture = jpegPicture(1000);
        auto detected = [](const std::vector<plat::RecordedMessage>& ms) {
            for (const auto& m : ms)
                if (m.message == kStatusMsg && m.wParam == CAPN_STREAM_DETECTED && m.lParam == STREAM_MJPEG)
                    return true;
            return false;
        };
        for (int attempt = 0; attempt < 50; ++attempt) {
            device.feedAudio(pcm);
            device.feed(picture);
            if (window.waitFor(detected, 200)) return true;
        }
        return false;
    }
};

// End must stop the threads, and a second Create and Initialize must start them again and poll as
// before.
TEST_F(LifeCycleThreadsTest, CreateInitialiseEndCreateInitialisePollsNormally) {
    scriptConverter(device, MODEL_NONE);
    createMotionJpeg();
    ASSERT_EQ(engine->Initialize(), 1);
    EXPECT_TRUE(engine->threadsRunning());
    ASSERT_EQ(engine->End(), 1);
    EXPECT_FALSE(engine->threadsRunning());

    scriptConverter(device, MODEL_NONE);
    window.clear();
    createMotionJpeg();
    ASSERT_EQ(engine->Initialize(), 1);
    EXPECT_TRUE(capturesAPicture());
}

// Twenty rounds of Create and ChangeDevice while the threads poll must keep the same ring and
// leave the threads running and detecting.
TEST_F(LifeCycleThreadsTest, RepeatedCreateWhilePollingNeverMeetsTheThreads) {
    scriptConverter(device, MODEL_NONE);
    createMotionJpeg();
    ASSERT_EQ(engine->Initialize(), 1);
    const uint8_t* ring = engine->videoRing();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
        ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);
        EXPECT_EQ(engine->videoRing(), ring);
    }
    EXPECT_TRUE(engine->threadsRunning());
    window.clear();
    EXPECT_TRUE(capturesAPicture());
}

TEST_F(LifeCycleThreadsTest, DeckStoppingDuringARecordingStopsItFromTheStatusThread) {
    TempFolder folder;
    device.setVideoSystem(1);
    device.setDeckMode(DECK_PLAY);
    open(STREAM_DV);
    ASSERT_EQ(engine->SaveStart((folder.path16() + u"/take.dv").c_str(), nullptr, nullptr, 0), 1);
    device.feed(dvStream(10));
    ASSERT_TRUE(window.waitFor(
        [](const std::vector<plat::RecordedMessage>& ms) {
            for (const auto& m : ms)
                if (m.message == kStatusMsg && m.wParam == CAPN_FRAMES_RECORDED && m.lParam == 10)
                    return true;
            return false;
        },
        10'000));
    // The window is cleared so that only messages caused by the deck stopping are looked at.
    window.clear();
    device.setDeckMode(DECK_STOP);
    ASSERT_TRUE(window.waitFor(
        [](const std::vector<plat::RecordedMessage>& ms) {
            for (const auto& m : ms)
                if (m.message == kStatusMsg && m.wParam == CAPN_DECK_STATUS && m.lParam == DECK_STOP)
                    return true;
            return false;
        },
        10'000));
    // Frame counts and other statuses from the threads interleave, so only the three codes whose
    // order matters are kept.
    const Statuses deck = [&] {
        Statuses out;
        for (const auto& s : statuses())
            if (s.first == CAPN_RECORDING_STOPPED || s.first == CAPN_DETECTION_RESET ||
                s.first == CAPN_DECK_STATUS)
                out.push_back(s);
        return out;
    }();
    EXPECT_EQ(deck, (Statuses{{CAPN_RECORDING_STOPPED, STOP_DECK},
                              {CAPN_DETECTION_RESET, RESET_DECK_STOP},
                              {CAPN_DECK_STATUS, DECK_STOP}}));
    EXPECT_FALSE(engine->isRecording());
    // The file holds exactly the ten frames fed, so every one of them was written before the
    // close.
    EXPECT_EQ(plat::fileSize(plat::toUtf8(folder.path16() + u"/take.dv")), 10u * kDv625Frame);
}

// A preview callback that holds the capture thread until the test lets it go.
struct HeldPreview {
    // A test (or a repetition of it) starts with the capture thread not yet held.
    static void reset() {
        std::lock_guard lock(s_Mutex);
        s_Entered = false;
        s_Released = false;
    }
    // Entry is signalled first, then the thread blocks until release; wait gives up s_Mutex while
    // blocked so that release can take it.
    static int Callback(const uint8_t*, int, const uint8_t*, int, int) {
        std::unique_lock lock(s_Mutex);
        s_Entered = true;
        s_Cond.notify_all();
        s_Cond.wait(lock, [] { return s_Released; });
        return 1;
    }
    static bool waitEntered() {
        std::unique_lock lock(s_Mutex);
        // The wait is bounded and returns false if the capture thread never reaches the preview.
        return s_Cond.wait_for(lock, std::chrono::seconds(10), [] { return s_Entered; });
    }
    static void release() {
        {
            std::lock_guard lock(s_Mutex);
            s_Released = true;
        }
        // The notification is sent after the lock is dropped, so a woken waiter can take s_Mutex
        // at once.
        s_Cond.notify_all();
    }
    static inline std::mutex s_Mutex;
    static inline std::condition_variable s_Cond;
    static inline bool s_Entered = false;   // guarded by s_Mutex
    static inline bool s_Released = false;  // guarded by s_Mutex
};

TEST_F(LifeCycleTest, RingOutlivesAPollStillUnderWay) {
    // The poll runs on a thread of the test, as on a capture thread that CaptureEnd left running
    // after its bounded stop.
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    HeldPreview::reset();
    device.setVideoSystem(1);
    open(STREAM_DV);
    engine->Start(HeldPreview::Callback, 0);
    // The pre-roll collects the first poll's frames; the next poll's do not fit and start the preview.
    const std::vector<uint8_t> frames = dvStream(30);
    // The first 20 of the 30 frames fill the pre-roll on this thread's poll; the remaining 10 go
    // to the poll that blocks in the preview.
    device.feed(std::span(frames).first(20 * kDv625Frame));
    engine->Poll();
    device.feed(std::span(frames).subspan(20 * kDv625Frame));
    std::thread poll([&] { engine->Poll(); });
    ASSERT_TRUE(HeldPreview::waitEntered());
    // A weak_ptr watches the ring's lifetime without keeping the ring alive.
    const std::weak_ptr<const uint8_t[]> ring = engine->videoRingOwner();
    // End drops the engine's hold on the ring, but the blocked poll still holds a share of it, so
    // the ring must not expire yet.
    ASSERT_EQ(engine->End(), 1);
    EXPECT_EQ(engine->videoRing(), nullptr);
    EXPECT_FALSE(ring.expired());
    HeldPreview::release();
    poll.join();
    // Once the poll has returned and been joined, its share is gone and the ring is freed.
    EXPECT_TRUE(ring.expired());
}

}  // namespace
}  // namespace capture::test
