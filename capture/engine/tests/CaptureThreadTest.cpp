// The capture poll, run directly on the fake device object: new bytes, whole DV frames across
// the ring's end, the pre-roll, integrity failures, silence, the discard window, the Kessa idle
// hint, detection resets and the restart of the rings with a new graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>

#include "ConverterScript.h"
#include "EngineFixture.h"
#include "Log.h"
#include "PreviewRecorder.h"
#include "StreamFixtures.h"

namespace capture::test {
namespace {

// Fixture that drives the engine's poll by hand. Each test feeds bytes into the fake device and
// calls Poll itself, then reads what was posted to the window, what the preview recorder received
// and what landed in files under the temporary folder.
class CaptureThreadTest : public EngineFixture {
protected:
    // A 625/50 DV deck on IEEE 1394 with a converter-less set-up.
    void openDv(int32_t bus = BUS_AVC) {
        // Setting 625/50 before opening gives the engine a DV frame size before any bytes arrive,
        // so the first poll can cut whole frames.
        device.setVideoSystem(1);
        open(STREAM_DV, bus);
        // Start hands over the recorder's callback as the preview sink and kTimecodeMsg as the
        // window message for time codes, which later checks filter on.
        engine->Start(recorder.function(), kTimecodeMsg);
    }
    void openUsb(int32_t type) {
        // The model query answers MODEL_NONE, so no firmware or Kessa answers are queued and
        // initialisation finds no converter.
        scriptConverter(device, MODEL_NONE);
        createUsb(type);
        // Initialize must return 1 before Start is called, here with no time code message.
        ASSERT_EQ(engine->Initialize(), 1);
        engine->Start(recorder.function(), 0);
        // Drops what initialisation and start posted, so a test's checks see only what its own
        // polls post.
        window.clear();
    }
    void pollUsb(const std::vector<uint8_t>& picture, size_t audioBytes) {
        // Audio is queued before the picture so the same poll finds both; the 0x11 fill only needs
        // to be non-empty.
        device.feedAudio(std::vector<uint8_t>(audioBytes, 0x11));
        feedAndPoll(picture);
    }
    void startRecording(const char16_t* name) {
        const std::u16string path = folder.path16() + u"/" + name;
        // Each recording goes into the temporary folder, and SaveStart must return 1 or the test
        // stops.
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    }

    // What the pre-roll collected: more bytes than it holds make the poll start the preview with
    // it. Nothing when no start call was made.
    std::vector<uint8_t> prerollStartedBy(std::span<const uint8_t> more) {
        // Clearing first makes calls[0] the first call made by this poll, not a leftover from
        // earlier polls.
        recorder.clear();
        feedAndPoll(more);
        const auto calls = recorder.calls();
        // No call means the fed bytes still fit in the pre-roll; a first call whose start is not 1
        // means the preview was already running.
        if (calls.empty() || calls[0].start != 1) return {};
        return calls[0].video;
    }

    std::vector<uint8_t> fileBytes(const char16_t* name) const {
        // Reads the whole file as raw bytes; a missing file gives an empty vector, which then
        // fails any comparison with a non-empty stream.
        std::ifstream in(plat::toUtf8(folder.path16() + u"/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Collects each preview callback the engine makes, with its start flag, video bytes and audio
    // length, and can refuse starts through acceptStart.
    PreviewRecorder recorder;
    // Temporary folder that holds the recordings these tests make; the fault test empties it
    // between rows.
    TempFolder folder;
};

// Bytes of a stream that repeats without end, from any offset: a sink can be fed any length of it.
class EndlessStream {
public:
    explicit EndlessStream(std::vector<uint8_t> once) : m_Once(std::move(once)) {}
    // Each call continues where the last one stopped, wrapping over the repeat. With 10 bytes in
    // m_Once, m_At at 8 and n of 4, it returns bytes 8, 9, 0, 1 and m_At becomes 12.
    std::vector<uint8_t> next(uint64_t n) {
        std::vector<uint8_t> out(n);
        for (uint64_t i = 0; i < n; ++i) out[i] = m_Once[(m_At + i) % m_Once.size()];
        m_At += n;
        return out;
    }
    uint64_t at() const { return m_At; }
    // True when the bytes are whole units of the stream starting at a unit boundary.
    bool holdsWholeUnitsOf(const std::vector<uint8_t>& bytes, uint32_t unit) const {
        // Empty input, or a length that is not a multiple of unit, cannot be whole units.
        if (bytes.empty() || bytes.size() % unit != 0) return false;
        // Tries every unit-aligned start inside one repeat and compares with wrap-around. With ten
        // frames in m_Once and unit set to one frame, that gives ten candidate starts. m_At is
        // ignored, so this checks alignment and content, not where in the stream the bytes came
        // from.
        for (size_t start = 0; start < m_Once.size(); start += unit) {
            bool same = true;
            for (size_t i = 0; same && i < bytes.size(); ++i)
                same = bytes[i] == m_Once[(start + i) % m_Once.size()];
            if (same) return true;
        }
        return false;
    }

private:
    std::vector<uint8_t> m_Once;
    // Total bytes handed out so far; taken modulo the repeat's length, it is the offset of the
    // next byte.
    uint64_t m_At = 0;
};

// Polls with no new bytes must post nothing, call no preview and leave the read position at 0.
TEST_F(CaptureThreadTest, PollWithoutNewBytesOnlyCountsSilence) {
    openDv();
    engine->Poll();
    engine->Poll();
    EXPECT_TRUE(window.messages().empty());
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(engine->videoReadPos(), 0u);
}

TEST_F(CaptureThreadTest, DvPollDetectsAndPostsTheTimecode) {
    streamgen::DvStreamOptions options;
    options.timecode = {1, 2, 3, 4};
    openDv();
    feedAndPoll(dvStream(3, options));
    EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_DV));
    EXPECT_TRUE(posted(CAPN_FORMAT, FORMAT_DV_576_50I));
    EXPECT_EQ(engine->formatCode(), FORMAT_DV_576_50I);
    // The four time code values come back packed one per byte, so 1, 2, 3, 4 becomes 0x01020304 in
    // kTimecodeMsg's status.
    EXPECT_EQ(window.statuses(kTimecodeMsg), (Statuses{{0, 0x01020304}}));
}

TEST_F(CaptureThreadTest, TwoAndAHalfDvFramesHandOnTwoAndKeepTheRest) {
    openDv();
    const std::vector<uint8_t> frames = dvStream(40);
    const uint32_t half = kDv625Frame / 2;
    // From 2.5 frames, two whole frames are taken (read position 2F) and the half waits in the
    // ring.
    feedAndPoll(std::span(frames).first(2 * kDv625Frame + half));
    EXPECT_EQ(engine->videoReadPos(), 2 * kDv625Frame);
    // One more frame completes the third frame and leaves another half waiting, so the read
    // position is 3F.
    feedAndPoll(std::span(frames).subspan(2 * kDv625Frame + half, kDv625Frame));
    EXPECT_EQ(engine->videoReadPos(), 3 * kDv625Frame);
    EXPECT_FALSE(posted(CAPN_DV_ALIGN_FAILED, 0));
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 0u);
    // The pre-roll now holds the three whole frames. Feeding the remaining 36.5 frames overflows
    // it, so the start call carries exactly those three frames.
    EXPECT_TRUE(prerollStartedBy(std::span(frames).subspan(3 * kDv625Frame + half)) ==
                std::vector<uint8_t>(frames.begin(), frames.begin() + 3 * kDv625Frame));
}

TEST_F(CaptureThreadTest, WholeDvFramesAcrossTheRingsEnd) {
    openDv();
    // Filler that holds no DIF header, up to one and a quarter frames before the ring's end.
    const uint32_t start = VIDEO_RING_SIZE - kDv625Frame - kDv625Frame / 4;
    // The 0xFF filler holds no DIF header, so the poll posts an alignment failure and skips all of
    // it, leaving the read position at start.
    feedAndPoll(std::vector<uint8_t>(start, 0xFF));
    EXPECT_TRUE(posted(CAPN_DV_ALIGN_FAILED, 0));
    EXPECT_EQ(engine->videoReadPos(), start);
    window.clear();

    const std::vector<uint8_t> frames = dvStream(40);
    feedAndPoll(std::span(frames).first(2 * kDv625Frame + kDv625Frame / 2));
    // Trace: start is R − F − F/4. Two whole frames move the read position to R + 2F − F − F/4,
    // which wraps to 3F/4, and the frame straddling the ring's end is taken whole.
    EXPECT_EQ(engine->videoReadPos(), 2 * kDv625Frame - kDv625Frame - kDv625Frame / 4);  // wrapped
    EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_DV));
    EXPECT_FALSE(posted(CAPN_DV_ALIGN_FAILED, 0));
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 0u);
    // The two frames taken across the wrap sit in the pre-roll, and the rest fed here overflows
    // it.
    EXPECT_TRUE(prerollStartedBy(std::span(frames).subspan(2 * kDv625Frame + kDv625Frame / 2)) ==
                std::vector<uint8_t>(frames.begin(), frames.begin() + 2 * kDv625Frame));
}

TEST_F(CaptureThreadTest, DvPrerollStartsThePreviewWithWholeFrames) {
    openDv();
    const std::vector<uint8_t> frames = dvStream(30);
    // Six frames per poll: after four polls the pre-roll holds 24 frames, and the fifth poll's six
    // would not fit.
    for (int poll = 0; poll < 5; ++poll)
        feedAndPoll(std::span(frames).subspan(poll * 6 * kDv625Frame, 6 * kDv625Frame));
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].start, 1);
    EXPECT_EQ(calls[0].video.size(), 24 * kDv625Frame);  // 3,456,000 of 3,850,240 bytes
    // The start call carries the first 24 frames in order, and calls[1] carries the fifth poll's
    // six frames as an ordinary call with start 0.
    EXPECT_TRUE(std::equal(calls[0].video.begin(), calls[0].video.end(), frames.begin()));
    EXPECT_EQ(calls[1].start, 0);
    EXPECT_TRUE(std::equal(calls[1].video.begin(), calls[1].video.end(), frames.begin() + 24 * kDv625Frame));
}

TEST_F(CaptureThreadTest, DvPrerollRefusedIsCollectedAgain) {
    // The recorder refuses start calls, so the engine has to keep collecting and try again.
    recorder.acceptStart = 0;
    openDv();
    const std::vector<uint8_t> frames = dvStream(6);
    // The same three frames are fed ten times, and each time the pre-roll overflows the engine
    // tries a start that is refused.
    for (int poll = 0; poll < 10; ++poll) feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    const auto calls = recorder.calls();
    ASSERT_FALSE(calls.empty());
    // Never started: a start accepted would have passed its poll's bytes on at once.
    for (const auto& call : calls) EXPECT_EQ(call.start, 1);
}

TEST_F(CaptureThreadTest, MotionJpegPrerollOverflowResetsButStillRecords) {
    openUsb(STREAM_MJPEG);
    // The recording starts before detection, so pictures go to the file from the first poll on.
    startRecording(u"movie.mov");
    const std::vector<uint8_t> picture = jpegPicture(3'000'000);
    pollUsb(picture, 4000);  // detected, pre-roll 3 MB
    EXPECT_TRUE(posted(CAPN_FORMAT, FORMAT_MJPEG));
    EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_MJPEG));
    pollUsb(picture, 4000);  // 6 MB
    window.clear();
    pollUsb(picture, 4000);  // 9 MB of 8,000,000: overflow
    // The first status after the overflow is a reset with RESET_STREAM_LOST.
    // RESET_PREROLL_OVERFLOW is posted as well, and no preview call is made.
    EXPECT_EQ(statuses().front(), std::make_pair(int32_t(CAPN_DETECTION_RESET), int32_t(RESET_STREAM_LOST)));
    EXPECT_TRUE(posted(CAPN_DETECTION_RESET, RESET_PREROLL_OVERFLOW));
    EXPECT_TRUE(recorder.calls().empty());
    // SaveEnd has to close the recording before the file's size is read.
    ASSERT_EQ(engine->SaveEnd(), 1);
    // The third picture reached the movie although the preview dropped it.
    EXPECT_GT(fileBytes(u"movie.mov").size(), 3 * picture.size());
}

TEST_F(CaptureThreadTest, UsbPrerollWaitsForTheAudio) {
    openUsb(STREAM_YUV422);
    const std::vector<uint8_t> picture(691'200, 0x80);
    // The first poll only sets where audio reading starts, and its 4000 bytes are not part of the
    // pre-roll.
    pollUsb(picture, 4000);  // primes the audio position only
    // Three polls of 130,000 audio bytes (390,000 in all) still fit, so no call is made yet.
    for (int i = 0; i < 3; ++i) pollUsb(picture, 130'000);
    EXPECT_TRUE(recorder.calls().empty());
    pollUsb(picture, 130'000);  // audio pre-roll full: start
    const auto calls = recorder.calls();
    // The fourth poll's 130,000 bytes would pass what the pre-roll holds. The engine therefore
    // starts with the 390,000 collected and passes the fourth poll's audio on in a second call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].start, 1);
    EXPECT_EQ(calls[0].audioLength, 3 * 130'000);
    EXPECT_EQ(calls[1].audioLength, 130'000);
}

TEST_F(CaptureThreadTest, IntegrityFailureStopsTheRecordingAndResetsDetection) {
    // One row per stream kind: good bytes that get the stream detected, bad bytes fed after the
    // recording starts, and whether those bad bytes must stop it.
    struct Row {
        const char* name;
        int32_t type;
        std::function<std::vector<uint8_t>()> good;
        std::function<std::vector<uint8_t>()> bad;
        bool fails;
    };
    const std::vector<uint8_t> dv = dvStream(4);
    // Returns the first two frames of the same generated stream with a single byte changed.
    auto skipSequence = [&] {
        std::vector<uint8_t> bytes(dv.begin(), dv.begin() + 2 * kDv625Frame);
        bytes[3 * 12'000 + 1] = 0x57;  // sequence 3 numbered 5
        return bytes;
    };
    auto badFrameHeader = [&] {
        std::vector<uint8_t> bytes(dv.begin(), dv.begin() + 2 * kDv625Frame);
        bytes[kDv625Frame + 2] = 0x01;  // second frame starts with block 1
        return bytes;
    };
    // The good DV bytes are the last two frames of the stream. The Motion-JPEG picture loses its
    // last ten bytes. YUV has no integrity check, so its different bytes change nothing.
    const Row rows[] = {
        {"DV sequence skipped", STREAM_DV,
         [&] { return std::vector<uint8_t>(dv.begin() + 2 * kDv625Frame, dv.end()); }, skipSequence, true},
        {"DV frame header", STREAM_DV,
         [&] { return std::vector<uint8_t>(dv.begin() + 2 * kDv625Frame, dv.end()); }, badFrameHeader, true},
        {"Motion-JPEG cut picture", STREAM_MJPEG, [] { return jpegPicture(5000); },
         [] {
             std::vector<uint8_t> cut = jpegPicture(5000);
             cut.resize(4990);
             return cut;
         },
         true},
        {"YUV anything", STREAM_YUV422, [] { return std::vector<uint8_t>(5000, 1); },
         [] { return std::vector<uint8_t>(5000, 2); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.type == STREAM_DV)
            openDv();
        else
            openUsb(row.type);
        // Audio is fed before both polls of every row, for USB and DV alike.
        device.feedAudio(std::vector<uint8_t>(4000, 1));
        feedAndPoll(row.good());
        ASSERT_TRUE(engine->detected());
        startRecording(u"take");
        window.clear();
        device.feedAudio(std::vector<uint8_t>(4000, 1));
        feedAndPoll(row.bad());
        // A failing row both stops the recording with STOP_STREAM_ERROR and drops detection; the
        // YUV row keeps recording and stays detected.
        EXPECT_EQ(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR), row.fails);
        EXPECT_EQ(posted(CAPN_DETECTION_RESET, RESET_STREAM_LOST), row.fails);
        EXPECT_EQ(engine->isRecording(), !row.fails);
        EXPECT_EQ(engine->detected(), !row.fails);
        // Each row ends its recording and the engine, so the next row opens from scratch.
        engine->SaveEnd();
        engine->End();
    }
}

TEST_F(CaptureThreadTest, TransportStreamWithBrokenSyncStopsTheRecording) {
    open(STREAM_MPEG2TS);
    startRecording(u"hdv");
    window.clear();
    // Twenty zeroed 188-byte packets, each starting with the 0x47 sync byte.
    std::vector<uint8_t> packets(188 * 20, 0);
    for (size_t i = 0; i < packets.size(); i += 188) packets[i] = 0x47;
    // Packet 7's sync byte is changed, and the sync check has to catch it.
    packets[188 * 7] = 0x46;
    feedAndPoll(packets);
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    EXPECT_FALSE(engine->isRecording());
}

TEST_F(CaptureThreadTest, SilenceAfterRecordedFramesStopsTheRecordingOnce) {
    // The same silence is run on both buses: on BUS_AVC the 15th empty poll stops the recording,
    // while on BUS_USB no number of empty polls does.
    for (int32_t bus : {BUS_AVC, BUS_USB}) {
        SCOPED_TRACE(bus);
        openDv(bus);
        startRecording(bus == BUS_AVC ? u"a.dv" : u"b.dv");
        feedAndPoll(dvStream(3));
        ASSERT_GT(engine->framesRecorded(), 0);
        window.clear();
        // Fourteen empty polls after recorded frames are not yet enough to stop it.
        for (int poll = 1; poll <= 14; ++poll) engine->Poll();
        EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        engine->Poll();  // the 15th empty poll
        EXPECT_EQ(count(CAPN_RECORDING_STOPPED), bus == BUS_AVC ? 1u : 0u);
        // Twenty more empty polls post no second stop.
        for (int poll = 0; poll < 20; ++poll) engine->Poll();
        EXPECT_EQ(count(CAPN_RECORDING_STOPPED), bus == BUS_AVC ? 1u : 0u);
        engine->SaveEnd();
        engine->End();
    }
}

TEST_F(CaptureThreadTest, RingOverrunBetweenPollsStopsTheRecordingInsteadOfCorruptingIt) {
    // The ring size used by this test, written as a count of 188-byte units.
    constexpr uint64_t kRingSize = 163'840ull * 188;
    const std::vector<uint8_t> frames = dvStream(3);
    for (bool overrun : {false, true}) {
        SCOPED_TRACE(overrun);
        openDv();
        startRecording(overrun ? u"over.dv" : u"under.dv");
        feedAndPoll(frames);
        ASSERT_GT(engine->framesRecorded(), 0);
        window.clear();
        // Just under a ring between two polls is read whole; a ring and more has lost bytes.
        const uint64_t fed = overrun ? kRingSize + frames.size() : kRingSize - frames.size();
        // Whole copies of the three frames are fed while they fit within fed. The under case gives
        // at most R − s bytes; the over case gives floor(R/s) + 1 copies, which is more than R, so
        // the sink has passed the reader.
        for (uint64_t n = 0; n + frames.size() <= fed; n += frames.size()) device.feed(frames);
        engine->Poll();
        // Only the overrun case stops the recording and resets detection.
        EXPECT_EQ(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR), overrun);
        EXPECT_EQ(posted(CAPN_DETECTION_RESET, RESET_STREAM_LOST), overrun);
        // Reading goes on from the sink's position.
        window.clear();
        feedAndPoll(frames);
        // After an overrun, detection was reset, so these frames are detected anew. Without one
        // the stream is still detected and nothing new is posted.
        EXPECT_EQ(posted(CAPN_STREAM_DETECTED, STREAM_DV), overrun);
        EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        engine->SaveEnd();
        engine->End();
    }
}

TEST_F(CaptureThreadTest, RingOverrunIsFoundHoweverFarTheSinkIsAhead) {
    // The sink laps the reader by these many rings between two polls.
    for (double laps : {1.0, 1.2, 1.9, 2.5}) {
        SCOPED_TRACE(laps);
        openDv();
        const std::vector<uint8_t> once = dvStream(10);
        EndlessStream stream(once);
        startRecording(u"before.dv");
        feedAndPoll(stream.next(3 * kDv625Frame));
        window.clear();
        // A sink stores whole DIF blocks, so it stops anywhere in a frame but never inside a block.
        const auto lapped =
            static_cast<uint64_t>(laps * VIDEO_RING_SIZE) / fmt::DifBlock::kSize * fmt::DifBlock::kSize;
        // Fed in pieces of at most 50 frames, with the last piece taking the remainder; then a
        // single poll sees all of it.
        for (uint64_t fed = 0; fed < lapped; fed += kDv625Frame * 50)
            device.feed(stream.next(std::min<uint64_t>(kDv625Frame * 50, lapped - fed)));
        engine->Poll();
        EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        // What was taken before the overrun stays recorded.
        EXPECT_TRUE(fileBytes(u"before.dv") ==
                    std::vector<uint8_t>(once.begin(), once.begin() + 3 * kDv625Frame));

        // Whatever the sink's position inside a frame, only whole frames follow.
        startRecording(u"after.dv");
        // Six polls of five frames plus 1000 extra bytes, so each poll ends inside a frame at a
        // different offset.
        for (int poll = 0; poll < 6; ++poll) feedAndPoll(stream.next(5 * kDv625Frame + 1000));
        ASSERT_EQ(engine->SaveEnd(), 1);
        const std::vector<uint8_t> after = fileBytes(u"after.dv");
        // At least 25 of the roughly 30 frames fed must reach the file, all whole and starting at
        // frame boundaries.
        EXPECT_GE(after.size(), 25u * kDv625Frame);
        EXPECT_TRUE(stream.holdsWholeUnitsOf(after, kDv625Frame));
        const auto calls = recorder.calls();
        ASSERT_FALSE(calls.empty());
        // The preview's first video after the overrun must be whole frames too.
        EXPECT_TRUE(stream.holdsWholeUnitsOf(calls.front().video, kDv625Frame));
        // The recorder and the engine are reset so the next lap count starts clean; the folder is
        // kept and the same file names are reused.
        recorder.clear();
        engine->End();
    }
}

TEST_F(CaptureThreadTest, FirstPollAfterALappedGraphRunIsAnOverrun) {
    openDv();
    EndlessStream stream(dvStream(10));
    startRecording(u"take.dv");
    ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);  // the sink starts at 0 again
    // Both the reader and the sink are back at 0, so writing more than a ring leaves more unread
    // bytes than the ring holds on the first poll.
    device.feed(stream.next(VIDEO_RING_SIZE + 129'920));
    window.clear();
    engine->Poll();
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    // The stop has to be reported as a stream error, not as STOP_USER.
    EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
}

// The capture library's errors, while a test watches them.
std::mutex g_ErrorsLock;
std::vector<std::string> g_Errors;  // guarded by g_ErrorsLock

// Log observer that keeps only error-level texts, appending under the lock that guards g_Errors.
void keepErrors(plat::LogLevel level, const char*, const char* text) {
    if (level != plat::LogLevel::Error) return;
    std::lock_guard lock(g_ErrorsLock);
    g_Errors.emplace_back(text);
}

TEST_F(CaptureThreadTest, SinkWritingOverTheBytesAPollReadsIsAnOverrun) {
    {
        // Emptied under the lock before the observer is installed, so only this test's errors are
        // searched.
        std::lock_guard lock(g_ErrorsLock);
        g_Errors.clear();
    }
    plat::setLogObserver(keepErrors);
    openDv();
    const std::vector<uint8_t> once = dvStream(10);
    EndlessStream stream(once);
    startRecording(u"take.dv");
    feedAndPoll(stream.next(3 * kDv625Frame));
    // Seven frames have been recorded by now.
    feedAndPoll(stream.next(4 * kDv625Frame));
    // A whole ring arrives while the next poll analyses its two frames (its time code is posted
    // then): it ends with two other whole frames in their place, which pass every check.
    streamgen::DvStreamOptions other;
    other.timecode = {1, 0, 0, 0};
    std::vector<uint8_t> lap(VIDEO_RING_SIZE - 2 * kDv625Frame, 0);
    const std::vector<uint8_t> otherFrames = dvStream(2, other);
    lap.insert(lap.end(), otherFrames.begin(), otherFrames.end());
    bool lapped = false;
    // Runs on each posted message. At the first time code message, which is posted while the third
    // poll analyses its frames, it feeds one full ring so the sink comes back to the same spot
    // with other frames; the lapped flag keeps it to once.
    window.setHook([&](const plat::RecordedMessage& m) {
        if (m.message != kTimecodeMsg || lapped) return;
        lapped = true;
        device.feed(lap);
    });
    window.clear();
    feedAndPoll(stream.next(2 * kDv625Frame));
    ASSERT_TRUE(lapped);
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    // The file keeps the seven earlier frames, and the two frames of the lapped poll are not
    // written.
    EXPECT_TRUE(fileBytes(u"take.dv") == std::vector<uint8_t>(once.begin(), once.begin() + 7 * kDv625Frame));
    plat::setLogObserver(nullptr);
    // The message states the comparison that found the overrun: the bytes unread after the read
    // against the ring's size.
    std::lock_guard lock(g_ErrorsLock);
    // The first capture is the count of unread bytes and the second is the ring's size.
    const std::regex overrun("the video ring was overrun: ([0-9]+) unread bytes exceed the ring's ([0-9]+)");
    std::smatch figures;
    const auto line = std::find_if(g_Errors.begin(), g_Errors.end(), [&](const std::string& e) {
        return std::regex_search(e, figures, overrun);
    });
    ASSERT_NE(line, g_Errors.end());
    // The unread count must exceed the ring's size, and that size must equal VIDEO_RING_SIZE.
    EXPECT_GT(std::stoll(figures[1]), std::stoll(figures[2])) << *line;
    EXPECT_EQ(std::stoll(figures[2]), VIDEO_RING_SIZE);
}

// The deck leaves PLAY at the end of the tape (or the user stops) after bytes the capture thread
// has not taken yet: the stop records them. Each run polls at another phase of the stream.
TEST_F(CaptureThreadTest, EndOfTapeRecordsEveryUnitTheDeckSent) {
    struct Kind {
        const char* name;
        int32_t type;
        std::vector<uint8_t> stream;
    };
    // A DV row and a TS row, each opened with PAL set and the deck in PLAY.
    const Kind kinds[] = {{"DV", STREAM_DV, dvStream(25)}, {"TS", STREAM_MPEG2TS, hdvStream(3)}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        device.setVideoSystem(1);
        device.setDeckMode(DECK_PLAY);
        open(kind.type);
        // Fifty runs on one open engine, each one a new recording.
        for (uint32_t run = 0; run < 50; ++run) {
            SCOPED_TRACE(run);
            device.setDeckMode(DECK_PLAY);
            // PollStatus reads the deck mode, so the engine sees PLAY before the recording starts.
            engine->PollStatus();
            const std::u16string name = u"tape" + plat::fromUtf8(std::to_string(run));
            startRecording(name.c_str());
            // Slices of any length, each followed by a poll but the last.
            const size_t slice = kind.stream.size() / 5 + run * 1'009 + 1;
            for (size_t at = 0; at < kind.stream.size(); at += slice) {
                // No poll follows the last slice, so its bytes are still unread when the recording
                // stops.
                if (at > 0) engine->Poll();
                device.feed(std::span(kind.stream).subspan(at, std::min(slice, kind.stream.size() - at)));
            }
            window.clear();
            // Even runs stop by the deck leaving PLAY, which PollStatus sees; odd runs stop
            // through SaveEnd.
            const bool byDeck = run % 2 == 0;
            if (byDeck) {
                device.setDeckMode(DECK_STOP);
                engine->PollStatus();
            } else {
                ASSERT_EQ(engine->SaveEnd(), 1);
            }
            EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, byDeck ? STOP_DECK : STOP_USER));
            // Either way the file must hold the whole stream, including the unread last slice; DV
            // files end in .dv and TS files in .m2t.
            EXPECT_TRUE(fileBytes((name + (kind.type == STREAM_DV ? u".dv" : u".m2t")).c_str()) ==
                        kind.stream);
        }
        engine->End();
    }
}

TEST_F(CaptureThreadTest, FaultKeepsTheWholeUnitsBeforeIt) {
    struct Row {
        const char* name;
        int32_t type;
        std::vector<uint8_t> good;  // recorded
        std::vector<uint8_t> bad;   // from the fault on
        // The stop reason that the fault must post.
        int32_t stop;
    };
    std::vector<uint8_t> skipped = dvStream(2);
    skipped[3 * 12'000 + 1] = 0x57;  // sequence 3 numbered 5
    streamgen::DvStreamOptions paused;
    // These frames are otherwise generated like the good ones, and the row expects them to stop
    // the recording with STOP_DECK.
    paused.speed = 0x00;
    std::vector<uint8_t> broken(188 * 4, 0);
    // Four packets where sync bytes are set only from packet 1 on, so the first packet lacks one.
    for (size_t i = 188; i < broken.size(); i += 188) broken[i] = 0x47;
    const std::vector<uint8_t> ts = hdvStream(1);
    const Row rows[] = {
        {"DV integrity", STREAM_DV, dvStream(4), skipped, STOP_STREAM_ERROR},
        {"DV play speed", STREAM_DV, dvStream(4), dvStream(2, paused), STOP_DECK},
        {"TS sync", STREAM_MPEG2TS, ts, broken, STOP_STREAM_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        device.setVideoSystem(1);
        open(row.type);
        startRecording(u"take");
        std::vector<uint8_t> poll = row.good;
        poll.insert(poll.end(), row.bad.begin(), row.bad.end());
        // Good and bad bytes arrive in one poll, so the cut has to be made inside that poll's
        // bytes.
        feedAndPoll(poll);
        EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, row.stop));
        // The file must hold exactly the good units and nothing from the fault on.
        EXPECT_TRUE(fileBytes(row.type == STREAM_DV ? u"take.dv" : u"take.m2t") == row.good);
        engine->End();
        // The folder is emptied so each row's "take" file starts fresh.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
    }
}

TEST_F(CaptureThreadTest, VideoSystemChangeTakesTheDetectedFrameSize) {
    openDv();  // the device said 625/50
    feedAndPoll(dvStream(3));
    ASSERT_EQ(engine->dvGeometry().bytes, kDv625Frame);
    streamgen::DvStreamOptions ntsc;
    ntsc.system = streamgen::DvSystem::System525_60;
    const std::vector<uint8_t> tape = dvStream(20, ntsc);
    window.clear();
    // Four 525/60 frames are first cut with the 625/50 size. That fails once and resets detection,
    // after which the size is taken from the stream.
    feedAndPoll(std::span(tape).first(4 * kDv525Frame));  // fails once with the old size
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 1u);
    startRecording(u"ntsc.dv");
    for (int poll = 1; poll < 5; ++poll)
        feedAndPoll(std::span(tape).subspan(poll * 4 * kDv525Frame, 4 * kDv525Frame));
    // No further reset occurs while the next sixteen frames are recorded.
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 1u);
    EXPECT_EQ(engine->dvGeometry().bytes, kDv525Frame);
    EXPECT_EQ(engine->formatCode(), FORMAT_DV_480_60I);
    ASSERT_EQ(engine->SaveEnd(), 1);
    // The file starts at the fifth frame, since the recording began after the first four were fed.
    EXPECT_TRUE(fileBytes(u"ntsc.dv") == std::vector<uint8_t>(tape.begin() + 4 * kDv525Frame, tape.end()));
}

TEST_F(CaptureThreadTest, DiscardWindowDropsTheNextSeconds) {
    openDv();
    // Asks to discard what arrives in the next 5 seconds; 1 means the request was accepted.
    ASSERT_EQ(engine->EnableDiscardMode(5), 1);
    const std::vector<uint8_t> frames = dvStream(2);
    // Polls at 0 through 5 seconds on the fake clock all fall inside the window and post nothing.
    for (int second = 0; second <= 5; ++second) {
        feedAndPoll(frames);
        clock.advanceMs(1000);
    }
    EXPECT_TRUE(window.messages().empty());
    feedAndPoll(frames);  // 6 s later
    EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_DV));
    // The pre-roll holds only what came after the window.
    EXPECT_TRUE(prerollStartedBy(dvStream(30)) == frames);
}

TEST_F(CaptureThreadTest, DiscardModeIsRefusedWhileRecording) {
    openDv();
    startRecording(u"take.dv");
    // Refused with 0 once a recording is running.
    EXPECT_EQ(engine->EnableDiscardMode(5), 0);
}

TEST_F(CaptureThreadTest, KessaWithoutInputHintsOnceAtTheTenthIdlePoll) {
    open(STREAM_DV, BUS_AVC, true, MODEL_KESSA);
    // Two more raw answers are queued, both 0x00, for the polls to use.
    device.queueRawAnswer(0x02, {{0x00}});
    device.queueRawAnswer(0x25, {{0x00}});
    // No hint during the first ten polls; the eleventh posts CAPN_NO_INPUT_HINT with value 3, and
    // twenty more polls post no other.
    for (int poll = 0; poll < 10; ++poll) engine->Poll();
    EXPECT_EQ(count(CAPN_NO_INPUT_HINT), 0u);
    engine->Poll();
    EXPECT_EQ(statuses(), (Statuses{{CAPN_NO_INPUT_HINT, 3}}));
    for (int poll = 0; poll < 20; ++poll) engine->Poll();
    EXPECT_EQ(count(CAPN_NO_INPUT_HINT), 1u);
}

TEST_F(CaptureThreadTest, ResetStreamStateReportsWhetherAStreamWasDetected) {
    openDv();
    // With nothing detected, ResetStreamState returns 0: notify 0 posts nothing, while notify 1
    // still posts RESET_REQUESTED.
    EXPECT_EQ(engine->ResetStreamState(0), 0);
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(engine->ResetStreamState(1), 0);
    EXPECT_EQ(statuses(), (Statuses{{CAPN_DETECTION_RESET, RESET_REQUESTED}}));

    const std::vector<uint8_t> frames = dvStream(2);
    const struct {
        int notify;
        Statuses posts;
    } rows[] = {{0, {{CAPN_DETECTION_RESET, RESET_STREAM_LOST}}},
                {1, {{CAPN_DETECTION_RESET, RESET_REQUESTED}}},
                {2, {}}};
    // Each row detects two frames and then resets with one notify value: 0 posts STREAM_LOST, 1
    // posts RESET_REQUESTED and 2 posts nothing. Every row returns 1 and clears both detection and
    // format.
    for (const auto& row : rows) {
        feedAndPoll(frames);
        ASSERT_TRUE(engine->detected());
        window.clear();
        EXPECT_EQ(engine->ResetStreamState(row.notify), 1);
        EXPECT_EQ(statuses(), row.posts) << row.notify;
        EXPECT_FALSE(engine->detected());
        EXPECT_EQ(engine->formatCode(), FORMAT_UNKNOWN);
    }
}

TEST_F(CaptureThreadTest, NewGraphIsReadFromTheRingsStart) {
    openDv();
    const std::vector<uint8_t> frames = dvStream(3);
    feedAndPoll(frames);
    ASSERT_EQ(engine->videoReadPos(), 3 * kDv625Frame);
    ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);  // the sink starts at 0 again
    window.clear();
    // After the graph change, reading restarts at 0, so two frames put the read position at 2F
    // with no alignment failure or reset.
    feedAndPoll(std::span(frames).first(2 * kDv625Frame));
    EXPECT_EQ(engine->videoReadPos(), 2 * kDv625Frame);
    EXPECT_FALSE(posted(CAPN_DV_ALIGN_FAILED, 0));
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 0u);
}

TEST_F(CaptureThreadTest, DvDeviceChosenAfterAUsbOneTakesTheFrameSizeFromTheStream) {
    // A DV device chosen after a USB one: nobody asked its video system, the stream tells it.
    openUsb(STREAM_YUV422);
    // The fake now reports DV, and the new video record names a camcorder on BUS_AVC.
    device.setVideoFormatType(STREAM_DV);
    video = makeRecord(u"Camcorder", BUS_AVC, STREAM_DV);
    ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);
    // No DV geometry exists yet, since only the stream can supply it.
    ASSERT_FALSE(engine->dvGeometry().valid());
    window.clear();
    // More than the pre-roll of the USB kind, which the DV device keeps, holds.
    const std::vector<uint8_t> frames = dvStream(60);
    // Three frames are enough to detect the stream and learn 625/50 from it.
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    EXPECT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_DV));
    EXPECT_FALSE(posted(CAPN_DV_ALIGN_FAILED, 0));
    EXPECT_EQ(engine->dvGeometry().bytes, kDv625Frame);
    EXPECT_EQ(count(CAPN_DETECTION_RESET), 0u);
    EXPECT_TRUE(prerollStartedBy(std::span(frames).subspan(3 * kDv625Frame)) ==
                std::vector<uint8_t>(frames.begin(), frames.begin() + 3 * kDv625Frame));
}

}  // namespace
}  // namespace capture::test
