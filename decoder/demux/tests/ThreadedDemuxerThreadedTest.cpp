// The threaded demuxer with its demuxing thread: transport streams from the stream generator (HDV
// 1080i with a TSHV program, HDV 720p with an MTRM one) and from ffmpeg (two audio tracks) pushed
// live through the decoder's stream reader while one thread per track takes frames as the player
// does; the frames equal libavformat's. Init's bounded wait for a first frame, Stop and Close with
// the thread running, and a file's end of stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <unistd.h>

#include "FakeClock.h"
#include "FfmpegStreams.h"
#include "FfmpegTsRecording.h"
#include "LiveRingInput.h"
#include "MemoryStreamReader.h"
#include "Mpeg2TrackInfo.h"
#include "Progress.h"
#include "StructureChange.h"
#include "ThreadedDemuxer.h"
#include "TsStreamGenerator.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

constexpr uint32_t kPlayerFlags = 3;
// A player that found no frame waits this long at most for the demuxing thread's news of one; the
// bound only sets how soon it notices that the test let it go.
constexpr uint32_t kPlayerWaitMs = 20;

using demuxtest::Frame;
using demuxtest::FramesByPid;
using demuxtest::ReadFile;
using demuxtest::ReadWithLibav;

// A clock that moves on by a step each time it is read, so a bounded wait ends without real time.
class SteppingClock : public plat::Clock {
public:
    explicit SteppingClock(uint32_t stepMs) : m_step(stepMs) {}
    uint32_t milliseconds() const override { return m_ms.fetch_add(m_step) + m_step; }
    int64_t nanoseconds() const override { return int64_t(milliseconds()) * 1'000'000; }
    int64_t wallSeconds() const override { return 0; }
    uint32_t Now() const { return m_ms.load(); }

private:
    uint32_t m_step;
    mutable std::atomic<uint32_t> m_ms{0};
};

struct Stream {
    std::string name;
    std::string path;
    std::vector<uint8_t> bytes;
};

// Per process: other checkouts may run the same tests at the same time.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "tsdemux_" + std::to_string(getpid()) + "_" + name;
}

Stream Generated(const std::string& name, const std::string& preset, streamgen::TsRegistration registration,
                 bool audio = true) {
    streamgen::TsStreamOptions options;
    options.preset = preset;
    options.registration = registration;
    options.gops = 2;
    options.audio = audio;
    Stream s{name, TempPath(name + ".m2t"), {}};
    std::string error;
    EXPECT_TRUE(streamgen::WriteTsFile(options, s.path, &error)) << error;
    s.bytes = ReadFile(s.path);
    return s;
}

// 720x576 MPEG-2 video with two MPEG audio tracks, each audio frame in its own PES.
Stream FromFfmpeg() {
    Stream s{"ffmpeg_576i", TempPath("ffmpeg_576.ts"), {}};
    testsupport::FfmpegLavfiRecording r;
    r.size = "720x576";
    r.videoBitrate = "4M";
    r.audioBitrate = "192k";
    r.options = {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-pes_payload_size", "0"};
    EXPECT_EQ(testsupport::makeFfmpegLavfiRecording(r, s.path), 0);
    s.bytes = ReadFile(s.path);
    return s;
}

// Where the n-th (from 0) packet of the PID that starts a PES begins; the size when none does.
size_t UnitStart(const std::vector<uint8_t>& ts, uint16_t pid, int n) {
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const bool start = ts[at + 1] & 0x40;
        if (start && (uint16_t(ts[at + 1] & 0x1F) << 8 | ts[at + 2]) == pid && n-- == 0) return at;
    }
    return ts.size();
}

// The decoder's stream ring, live and not stopped: the demuxing thread waits in the parser for
// what the test pushes.
struct LiveInput : demuxtest::LiveRingInput {
    LiveInput() : LiveRingInput(16 * 1024 * 1024, false) {}
    void Push(const uint8_t* bytes, size_t size) { EXPECT_EQ(reader.PutData(bytes, int32_t(size)), UMC_OK); }
};

SplitterParams ParamsFor(DataReader* reader, uint32_t flags = kPlayerFlags) {
    SplitterParams params;
    params.m_lFlags = flags;
    params.m_pDataReader = reader;
    return params;
}

// The selected tracks by index with their PIDs.
std::map<uint32_t, uint32_t> SelectedTracks(ThreadedDemuxer& demuxer) {
    std::map<uint32_t, uint32_t> selected;
    SplitterInfo* info = nullptr;
    EXPECT_EQ(demuxer.GetInfo(&info), UMC_OK);
    for (uint32_t i = 0; info && i < info->m_nOfTracks; ++i)
        if (info->m_ppTrackInfo[i]->m_isSelected.load()) selected[i] = info->m_ppTrackInfo[i]->m_PID;
    return selected;
}

// A player thread: takes the track's frames until `done` is set and the track runs dry, looking
// at the track's record (from a GetInfo before it started) while other threads call GetInfo.
// Between two looks it waits for the demuxing thread's news of a frame; each look is a step.
void TakeFrames(ThreadedDemuxer& demuxer, uint32_t track, const TrackInfo* record,
                const std::atomic<bool>& done, std::vector<Frame>& out, testsupport::Progress& looks) {
    const uint32_t type = record->m_Type;
    for (;; looks.step()) {
        ASSERT_EQ(record->m_Type, type);
        ASSERT_TRUE(record->m_isSelected.load());
        const bool last = done.load();
        MediaData frame;
        const Status status = demuxer.GetNextData(&frame, track);
        if (status == UMC_OK) {
            out.push_back(
                {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()}, frame.GetTime()});
            continue;
        }
        if (status == UMC_ERR_END_OF_STREAM) return;  // a file's track drained
        ASSERT_EQ(status, UMC_ERR_NOT_ENOUGH_DATA);
        if (last) return;
        demuxer.WaitForSample(track, kPlayerWaitMs);
    }
}

// The player's threads, one per selected track.
class Players {
public:
    Players(ThreadedDemuxer& demuxer, const std::map<uint32_t, uint32_t>& selected) {
        SplitterInfo* info = nullptr;
        EXPECT_EQ(demuxer.GetInfo(&info), UMC_OK);
        for (const auto& [track, pid] : selected) m_got[track];
        for (const auto& [track, pid] : selected)
            m_threads.emplace_back(TakeFrames, std::ref(demuxer), track, info->m_ppTrackInfo[track].get(),
                                   std::cref(m_done), std::ref(m_got[track]), std::ref(m_Looks));
    }
    ~Players() { Finish(); }
    // Returns once the condition holds, asking again after each look of a player.
    template <class Condition>
    void AwaitWhileTaking(Condition condition) {
        m_Looks.waitUntil(condition);
    }
    // Joins the threads once each has seen its track's end (a file's).
    void AwaitDrained() {
        for (std::thread& t : m_threads) t.join();
        m_threads.clear();
    }
    // Lets the threads take what is left and joins them: the frames by track.
    std::map<uint32_t, std::vector<Frame>>& Finish() {
        m_done.store(true);
        AwaitDrained();
        return m_got;
    }

private:
    testsupport::Progress m_Looks;
    std::atomic<bool> m_done{false};
    std::map<uint32_t, std::vector<Frame>> m_got;
    std::vector<std::thread> m_threads;
};

void ExpectFramesEqual(const std::vector<Frame>& ours, const std::vector<Frame>& theirs, size_t openAtEnd) {
    ASSERT_LE(ours.size(), theirs.size());
    EXPECT_GE(ours.size() + openAtEnd, theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_TRUE(ours[i].bytes == theirs[i].bytes) << "frame " << i;
        EXPECT_NEAR(ours[i].pts, theirs[i].pts, 1e-6) << "frame " << i;
    }
}

TEST(ThreadedDemuxerThreadedTest, LivePushedStreamsGiveLibavFramesPerTrack) {
    testsupport::Watchdog watchdog(std::chrono::seconds(240));
    const Stream streams[] = {
        Generated("tshv_1080i", "1080i60", streamgen::TsRegistration::Tshv),
        Generated("mtrm_720p", "720p30", streamgen::TsRegistration::Mtrm),
        FromFfmpeg(),
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        ASSERT_FALSE(stream.bytes.empty());
        const FramesByPid reference = ReadWithLibav(stream.path);
        LiveInput live;
        const size_t first = std::min<size_t>(256 * 1024, stream.bytes.size());
        live.Push(stream.bytes.data(), first);
        ThreadedDemuxer demuxer;
        SplitterParams params = ParamsFor(&live.reader);
        ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);

        SplitterInfo* info = nullptr;
        ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
        EXPECT_EQ(info->m_splitter_flags, kPlayerFlags | kTracksChangedFlag);
        EXPECT_EQ(info->m_dDuration, -1.0);
        const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
        EXPECT_EQ(info->m_splitter_flags, kPlayerFlags);  // reported once
        ASSERT_EQ(selected.size(), 2u);
        uint32_t kinds = 0;
        for (const auto& [track, pid] : selected) kinds |= info->m_ppTrackInfo[track]->m_Type;
        EXPECT_EQ(kinds, uint32_t(MPEG2_TRACK_MPEG2V | MPEG2_TRACK_MPEGA));
        EXPECT_EQ(demuxer.SetInvalidBreak(0), UMC_OK);
        EXPECT_EQ(demuxer.UpdateRate(1.01), UMC_ERR_NOT_IMPLEMENTED);

        Players players(demuxer, selected);
        for (size_t pushed = first; pushed < stream.bytes.size();) {
            const size_t n = std::min<size_t>(7001, stream.bytes.size() - pushed);
            live.Push(stream.bytes.data() + pushed, n);
            pushed += n;
            EXPECT_EQ(SelectedTracks(demuxer), selected);  // the player looks while tracks are judged
        }
        // The ring lends no byte that is the last one written: null packets let the stream pass.
        const std::vector<uint8_t> nulls = {0x47, 0x1F, 0xFF, 0x10};
        std::vector<uint8_t> padding(2 * 188, 0xFF);
        std::copy(nulls.begin(), nulls.end(), padding.begin());
        std::copy(nulls.begin(), nulls.end(), padding.begin() + 188);
        live.Push(padding.data(), padding.size());
        players.AwaitWhileTaking([&] { return live.reader.GetPosition() >= stream.bytes.size(); });
        std::map<uint32_t, std::vector<Frame>>& got = players.Finish();

        // The thread now waits inside the parser for more data: Stop ends that wait and leaves
        // the reader as the player had it.
        EXPECT_EQ(demuxer.Stop(), UMC_OK);
        EXPECT_FALSE(live.reader.IsStopped());
        bool end = true;
        EXPECT_EQ(demuxer.GetEndOfStream(&end), UMC_OK);
        EXPECT_FALSE(end);  // a live stream has no end
        for (const auto& [track, pid] : selected) {
            SCOPED_TRACE(pid);
            ASSERT_EQ(reference.count(pid), 1u);
            // A live stream never ends: the frame still open at the last byte is not handed out.
            ExpectFramesEqual(got[track], reference.at(pid), 1);
        }
        EXPECT_EQ(demuxer.Close(), UMC_OK);
        EXPECT_EQ(demuxer.Close(), UMC_ERR_NOT_INITIALIZED);
        std::remove(stream.path.c_str());
    }
}

TEST(ThreadedDemuxerThreadedTest, InitWithoutTheWantedFramesAsksForTheNextChunk) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    const Stream stream = Generated("no_frame", "1080i50", streamgen::TsRegistration::Tshv);
    // The tables, the first picture begun and one packet of the first audio frame.
    const size_t noFrame = std::min(UnitStart(stream.bytes, streamgen::TsPids::kAudio, 0) + 188,
                                    UnitStart(stream.bytes, streamgen::TsPids::kVideo, 1));
    LiveInput live;
    live.Push(stream.bytes.data(), noFrame);
    SteppingClock clock(50);
    ThreadedDemuxer demuxer(clock);
    SplitterParams params = ParamsFor(&live.reader);
    // The pushes that would bring more wait for Init: it gives up once the parser has read every
    // byte, not at its bound.
    EXPECT_EQ(demuxer.Init(&params, nullptr, true), UMC_ERR_NOT_ENOUGH_DATA);
    EXPECT_LT(clock.Now(), ThreadedDemuxer::kRulePhaseBoundMs);
    EXPECT_FALSE(live.reader.IsStopped());                // the player's reader is left as it was
    EXPECT_EQ(demuxer.Close(), UMC_ERR_NOT_INITIALIZED);  // no core, no thread

    // Here the rules want a teletext track too, which never comes. With the first two pictures
    // only, Init asks for the next chunk (the first sound of a low-rate stream may come later)...
    const TrackRule rules[] = {{TRACK_ANY_VIDEO, -1, 1, 0}, {MPEG2_TRACK_TELETEXT, -1, 1, 0}};
    DemuxerParams own;
    own.m_pRules = rules;
    own.m_uiRules = 2;
    LiveInput twoPictures;
    twoPictures.Push(stream.bytes.data(), UnitStart(stream.bytes, streamgen::TsPids::kVideo, 2));
    own.m_pDataReader = &twoPictures.reader;
    SteppingClock hastyClock(5);
    ThreadedDemuxer hasty(hastyClock);
    EXPECT_EQ(hasty.Init(&own, nullptr, true), UMC_ERR_NOT_ENOUGH_DATA);
    EXPECT_LT(hastyClock.Now(), ThreadedDemuxer::kRulePhaseBoundMs);

    // ...and once the chunks hold enough frames it plays the tracks it found; the rule phase goes on.
    LiveInput allOfIt;
    allOfIt.Push(stream.bytes.data(), stream.bytes.size());
    own.m_pDataReader = &allOfIt.reader;
    // Init waits in 10 ms slices of real time while the clock steps once per slice: small steps
    // give the demuxing thread seconds to find the frames even on a loaded machine.
    SteppingClock patientClock(5);
    ThreadedDemuxer patient(patientClock);
    EXPECT_EQ(patient.Init(&own, nullptr, true), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(patient);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->second, streamgen::TsPids::kVideo);
    EXPECT_EQ(patient.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

// A live stream caught in the middle of a long GOP whose sound begins later. Init plays the pictures
// of the first chunk (those before the first sequence header count as frames but are dropped) while
// the rule phase goes on and enables the sound once it comes: after the player chose its tracks
// from GetInfo. Nobody reads the sound, yet its full track must not stop the pictures.
TEST(ThreadedDemuxerThreadedTest, TrackEnabledAfterThePlayerChoseDoesNotStopThePictures) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    constexpr int kGop = 40;  // more pictures before the second sequence header than Init waits for
    streamgen::TsStreamOptions options;
    options.preset = "1080i50";
    options.gops = 3;
    options.gopLength = kGop;
    Stream stream{"late_sound", TempPath("late_sound.m2t"), {}};
    std::string error;
    ASSERT_TRUE(streamgen::WriteTsFile(options, stream.path, &error)) << error;
    stream.bytes = ReadFile(stream.path);
    const std::vector<Frame> pictures = ReadWithLibav(stream.path).at(streamgen::TsPids::kVideo);
    ASSERT_EQ(pictures.size(), size_t(3 * kGop));

    // The first picture (with the sequence header) and the sound before the second GOP's fifth
    // picture become null packets; the first chunk ends there.
    std::vector<uint8_t> bytes = stream.bytes;
    const size_t secondPicture = UnitStart(bytes, streamgen::TsPids::kVideo, 1);
    const size_t firstChunk = UnitStart(bytes, streamgen::TsPids::kVideo, kGop + 4);
    ASSERT_LT(firstChunk, bytes.size());
    for (size_t at = 0; at < firstChunk; at += 188) {
        const uint16_t pid = uint16_t(bytes[at + 1] & 0x1F) << 8 | bytes[at + 2];
        if (pid == streamgen::TsPids::kAudio || (pid == streamgen::TsPids::kVideo && at < secondPicture)) {
            bytes[at + 1] = 0x1F;
            bytes[at + 2] = 0xFF;
        }
    }
    LiveInput live;
    live.Push(bytes.data(), firstChunk);
    ThreadedDemuxer demuxer;
    SplitterParams params = ParamsFor(&live.reader);
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 1u);
    ASSERT_EQ(selected.begin()->second, streamgen::TsPids::kVideo);

    Players players(demuxer, selected);
    live.Push(bytes.data() + firstChunk, bytes.size() - firstChunk);
    std::vector<uint8_t> padding(2 * 188, 0xFF);  // null packets let the stream's end pass
    for (size_t at : {size_t{0}, size_t{188}})
        std::copy_n(std::begin({0x47, 0x1F, 0xFF, 0x10}), 4, padding.begin() + at);
    live.Push(padding.data(), padding.size());
    players.AwaitWhileTaking([&] { return live.reader.GetPosition() >= bytes.size(); });
    const std::vector<Frame>& got = players.Finish()[selected.begin()->first];
    // Every picture from the first one with a known size (the second GOP's first or one before) on.
    ASSERT_FALSE(got.empty());
    const auto first = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const Frame& picture) { return picture.bytes == got.front().bytes; });
    EXPECT_LE(first - pictures.begin(), kGop);
    ExpectFramesEqual(got, {first, pictures.end()}, 1);

    // The sound was enabled meanwhile: the case above is the one that happened.
    std::map<uint32_t, uint32_t> pids;
    for (const auto& [track, pid] : SelectedTracks(demuxer)) pids[pid] = track;
    EXPECT_EQ(pids.count(streamgen::TsPids::kAudio), 1u);
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

TEST(ThreadedDemuxerThreadedTest, VideoOnlyStreamEndsTheRulePhaseOnAFullTrack) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    const Stream stream = Generated("video_only", "1080i50", streamgen::TsRegistration::Tshv, false);
    LiveInput live;
    live.Push(stream.bytes.data(), stream.bytes.size());  // more pictures than the track holds
    SteppingClock clock(1);
    ThreadedDemuxer demuxer(clock);
    SplitterParams params = ParamsFor(&live.reader);
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    EXPECT_LT(clock.Now(), ThreadedDemuxer::kRulePhaseBoundMs);  // ended by the full track, not the bound
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->second, streamgen::TsPids::kVideo);
    EXPECT_EQ(demuxer.EnableTrack(selected.begin()->first, 1), UMC_OK);
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

TEST(ThreadedDemuxerThreadedTest, FileToItsEndAndStopOnAFullTrack) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const Stream stream = Generated("file_720p", "720p60", streamgen::TsRegistration::Mtrm);
    const FramesByPid reference = ReadWithLibav(stream.path);

    // Nobody takes frames: the thread fills a track and blocks on it; Stop ends it.
    {
        MemoryStreamReader file(stream.bytes);
        ThreadedDemuxer demuxer;
        SplitterParams params = ParamsFor(&file);
        ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
        EXPECT_EQ(demuxer.Stop(), UMC_OK);
        bool end = true;
        EXPECT_EQ(demuxer.GetEndOfStream(&end), UMC_OK);
        EXPECT_FALSE(end);
        EXPECT_EQ(demuxer.Run(), UMC_OK);  // starts the thread again; the destructor stops it
    }

    // The player's threads take every frame; the end of the file ends the thread.
    MemoryStreamReader file(stream.bytes);
    ThreadedDemuxer demuxer;
    SplitterParams params = ParamsFor(&file);
    ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 2u);
    Players players(demuxer, selected);
    // The players see their tracks' ends; the thread then marks the end and signals every track.
    players.AwaitDrained();
    const uint32_t anyTrack = selected.begin()->first;
    for (bool end = false; !end;) {
        EXPECT_EQ(demuxer.GetEndOfStream(&end), UMC_OK);
        if (!end) demuxer.WaitForSample(anyTrack, 600'000);  // the watchdog bounds this wait
    }
    std::map<uint32_t, std::vector<Frame>>& got = players.Finish();
    for (const auto& [track, pid] : selected) {
        SCOPED_TRACE(pid);
        ExpectFramesEqual(got[track], reference.at(pid), 0);
    }
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

// Takes frames of every selected track, in turns, until each holds `wanted` of its PID's. After a
// round that took nothing, `idle` runs and the demuxing thread's news of a frame on a track still
// short of frames is waited for, within the player's bound. The frames by track.
std::map<uint32_t, std::vector<Frame>> TakeUntil(ThreadedDemuxer& demuxer,
                                                 const std::map<uint32_t, uint32_t>& selected,
                                                 const std::function<size_t(uint32_t pid)>& wanted,
                                                 const std::function<void()>& idle) {
    std::map<uint32_t, std::vector<Frame>> got;
    for (bool all = false; !all;) {
        all = true;
        bool took = false;
        uint32_t shortTrack = 0;
        for (const auto& [track, pid] : selected) {
            if (got[track].size() >= wanted(pid)) continue;
            all = false;
            MediaData frame;
            if (demuxer.GetNextData(&frame, track) != UMC_OK) {
                shortTrack = track;
                continue;
            }
            took = true;
            got[track].push_back(
                {{frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize()}, frame.GetTime()});
        }
        if (all || took) continue;
        idle();
        demuxer.WaitForSample(shortTrack, kPlayerWaitMs);
    }
    return got;
}

// A live source that goes quiet (the pushes stopped) has no end, yet the frames still being gathered
// when it went quiet are completed and handed out; data that comes afterwards is demuxed as before.
TEST(ThreadedDemuxerThreadedTest, QuietLiveSourceHandsOutTheFramesStillGathered) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const Stream stream = Generated("quiet_720p", "720p30", streamgen::TsRegistration::Mtrm);
    const FramesByPid reference = ReadWithLibav(stream.path);
    // The ring lends no byte that is the last one written: null packets let the stream pass.
    std::vector<uint8_t> padding(2 * 188, 0xFF);
    for (size_t at : {size_t{0}, size_t{188}})
        std::copy_n(std::begin({0x47, 0x1F, 0xFF, 0x10}), 4, padding.begin() + at);
    LiveInput live;
    live.Push(stream.bytes.data(), stream.bytes.size());
    live.Push(padding.data(), padding.size());
    // Time passes only while the player finds nothing: the rule phase ends by itself (both tracks
    // come), and the quiet source's wait is the test's.
    plat::FakeClock clock;
    ThreadedDemuxer demuxer(clock);
    SplitterParams params = ParamsFor(&live.reader);
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 2u);

    const auto all = [&](uint32_t pid) { return reference.at(pid).size(); };
    // A tenth of the quiet spell for each round that found nothing.
    const auto passTime = [&clock] { clock.advanceMs(ThreadedDemuxer::kLiveQuietMs / 10); };
    // The quiet is told only once every frame gathered before it was in its track: no round whose
    // takes found nothing while frames were still to come may follow a count that rose.
    uint32_t quietBeforeRound = demuxer.GetQuietCount();
    EXPECT_EQ(quietBeforeRound, 0u);
    const auto passTimeWatchingTheQuiet = [&] {
        EXPECT_EQ(quietBeforeRound, 0u) << "the quiet was told before the last frames were in";
        passTime();
        quietBeforeRound = demuxer.GetQuietCount();
    };
    std::map<uint32_t, std::vector<Frame>> got = TakeUntil(demuxer, selected, all, passTimeWatchingTheQuiet);
    // And it is told, with no more time passing: the consumers need not wait for anything else.
    while (demuxer.GetQuietCount() == 0) demuxer.WaitForSample(selected.begin()->first, kPlayerWaitMs);
    for (const auto& [track, pid] : selected) {
        SCOPED_TRACE(pid);
        ExpectFramesEqual(got[track], reference.at(pid), 0);
    }
    bool end = true;
    EXPECT_EQ(demuxer.GetEndOfStream(&end), UMC_OK);
    EXPECT_FALSE(end);

    // The source comes back: the stream again, from its start.
    live.Push(stream.bytes.data(), stream.bytes.size());
    live.Push(padding.data(), padding.size());
    got = TakeUntil(demuxer, selected, all, passTime);
    for (const auto& [track, pid] : selected) {
        SCOPED_TRACE(pid);
        ExpectFramesEqual(got[track], reference.at(pid), 0);
    }
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

// A fake clock that runs an action once, on the demuxing thread's first reading of it at or past a
// time: the reading after which that thread completes a quiet source's held frames, when the test
// moves the clock there in one step. The demuxing thread's readings are counted apart from the
// test's own (it reads the clock only while its source is quiet).
class ResumingClock : public plat::FakeClock {
public:
    uint32_t milliseconds() const override {
        const uint32_t now = FakeClock::milliseconds();
        if (std::this_thread::get_id() == m_TestThread) return now;
        std::function<void()> action;
        {
            std::lock_guard lock(m_Lock);
            if (m_Action && now >= m_At) action = std::exchange(m_Action, nullptr);
        }
        if (action) {
            action();
            m_bActed.store(true);
        }
        m_ThreadReads.step();
        return now;
    }
    void ActAt(uint32_t at, std::function<void()> action) {
        std::lock_guard lock(m_Lock);
        m_At = at;
        m_Action = std::move(action);
    }
    bool Acted() const { return m_bActed.load(); }
    const testsupport::Progress& ThreadReads() const { return m_ThreadReads; }

private:
    const std::thread::id m_TestThread = std::this_thread::get_id();
    mutable std::mutex m_Lock;
    mutable std::function<void()> m_Action;  // guarded by m_Lock
    uint32_t m_At = 0;                       // guarded by m_Lock
    mutable std::atomic<bool> m_bActed{false};
    mutable testsupport::Progress m_ThreadReads;
};

// Takes every frame the selected tracks hold, counting them by track; true when it took any.
bool TakeAll(ThreadedDemuxer& demuxer, const std::map<uint32_t, uint32_t>& selected,
             std::map<uint32_t, size_t>& taken) {
    bool took = false;
    for (const auto& [track, pid] : selected) {
        for (MediaData frame; demuxer.GetNextData(&frame, track) == UMC_OK;) {
            ++taken[track];
            took = true;
        }
    }
    return took;
}

// Takes frames until the demuxing thread has nothing more to give: a round found none, the thread
// then looked at the clock (it found no data to demux) and the round after that found none either.
void TakeUntilSettled(ThreadedDemuxer& demuxer, const std::map<uint32_t, uint32_t>& selected,
                      const ResumingClock& clock, std::map<uint32_t, size_t>& taken) {
    for (;;) {
        if (TakeAll(demuxer, selected, taken)) continue;
        clock.ThreadReads().waitPast(clock.ThreadReads().mark());
        if (!TakeAll(demuxer, selected, taken)) return;
    }
}

// A quiet live source whose data comes again just as its held frames are completed has not gone
// quiet: the quiet is not told at the next gap in its data (the player would flush its decoder in
// the middle of the stream), only once the source has been quiet again for as long. No frame is
// lost either way.
TEST(ThreadedDemuxerThreadedTest, ASourceResumingAsItsHeldFramesAreCompletedIsNotToldQuiet) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const Stream stream = Generated("resume_720p", "720p30", streamgen::TsRegistration::Mtrm);
    const FramesByPid reference = ReadWithLibav(stream.path);
    std::vector<uint8_t> padding(2 * 188, 0xFF);  // null packets let the stream's end pass
    for (size_t at : {size_t{0}, size_t{188}})
        std::copy_n(std::begin({0x47, 0x1F, 0xFF, 0x10}), 4, padding.begin() + at);
    LiveInput live;
    const auto pushStream = [&] {
        live.Push(stream.bytes.data(), stream.bytes.size());
        live.Push(padding.data(), padding.size());
    };
    pushStream();
    ResumingClock clock;
    ThreadedDemuxer demuxer(clock);
    SplitterParams params = ParamsFor(&live.reader);
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 2u);

    // All but the held frames, with the clock standing still: the quiet begins now.
    std::map<uint32_t, size_t> taken;
    TakeUntilSettled(demuxer, selected, clock, taken);
    EXPECT_EQ(demuxer.GetQuietCount(), 0u);
    // The stream comes again on the reading at which the held frames are completed.
    clock.ActAt(clock.milliseconds() + ThreadedDemuxer::kLiveQuietMs, pushStream);
    clock.advanceMs(ThreadedDemuxer::kLiveQuietMs);
    TakeUntilSettled(demuxer, selected, clock, taken);
    ASSERT_TRUE(clock.Acted());
    EXPECT_EQ(demuxer.GetQuietCount(), 0u) << "the quiet was told though the source came again";

    // Quiet again for as long: now it is told, and the last frames are handed out.
    // The thread may have begun its quiet a little after the step above (it was still passing the
    // data again when the clock moved): the clock goes on in small steps until the quiet is told.
    clock.advanceMs(ThreadedDemuxer::kLiveQuietMs);
    while (demuxer.GetQuietCount() == 0) {
        demuxer.WaitForSample(selected.begin()->first, kPlayerWaitMs);
        if (demuxer.GetQuietCount() == 0) clock.advanceMs(100);
    }
    EXPECT_EQ(demuxer.GetQuietCount(), 1u);
    TakeAll(demuxer, selected, taken);
    for (const auto& [track, pid] : selected) EXPECT_EQ(taken[track], 2 * reference.at(pid).size()) << pid;
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

// A track's consumer that found no frame waits for the demuxing thread's news, under bounds far
// beyond the watchdog: the frames of data pushed meanwhile end its waits, and so does a stop.
TEST(ThreadedDemuxerThreadedTest, WaitForSampleEndsWithAFrameOrAStop) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const Stream stream = Generated("wait_720p", "720p30", streamgen::TsRegistration::Mtrm);
    std::vector<uint8_t> padding(2 * 188, 0xFF);  // null packets let the stream's end pass
    for (size_t at : {size_t{0}, size_t{188}})
        std::copy_n(std::begin({0x47, 0x1F, 0xFF, 0x10}), 4, padding.begin() + at);
    LiveInput live;
    const size_t half = stream.bytes.size() / 2 / 188 * 188;
    live.Push(stream.bytes.data(), half);
    ThreadedDemuxer demuxer;
    SplitterParams params = ParamsFor(&live.reader);
    ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
    const std::map<uint32_t, uint32_t> selected = SelectedTracks(demuxer);
    ASSERT_EQ(selected.size(), 2u);
    SplitterInfo* info = nullptr;
    ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
    uint32_t audio = Demuxer::kMaxTracks, video = Demuxer::kMaxTracks;
    for (const auto& [track, pid] : selected)
        (IsAudioTrack(info->m_ppTrackInfo[track]->m_Type) ? audio : video) = track;
    ASSERT_LT(audio, Demuxer::kMaxTracks);
    ASSERT_LT(video, Demuxer::kMaxTracks);
    EXPECT_EQ(demuxer.WaitForSample(Demuxer::kMaxTracks, 0), UMC_ERR_FAILED);

    // The pictures are taken as they come, so that a full video track does not hold the sound.
    std::atomic<bool> done{false};
    std::thread pictures([&] {
        while (!done.load()) {
            MediaData frame;
            if (demuxer.GetNextData(&frame, video) != UMC_OK) demuxer.WaitForSample(video, kPlayerWaitMs);
        }
    });
    // More sound frames than the first half holds: the consumer waits for those of the second.
    const size_t wanted = ReadWithLibav(stream.path).at(selected.at(audio)).size() - 2;
    size_t taken = 0;
    std::thread sound([&] {
        while (taken < wanted) {
            MediaData frame;
            const Status status = demuxer.GetNextData(&frame, audio);
            if (status == UMC_OK)
                ++taken;
            else if (status == UMC_ERR_NOT_ENOUGH_DATA)
                demuxer.WaitForSample(audio, 600'000);
            else
                break;
        }
    });
    live.Push(stream.bytes.data() + half, stream.bytes.size() - half);
    live.Push(padding.data(), padding.size());
    sound.join();
    EXPECT_EQ(taken, wanted);

    Status waited = UMC_ERR_FAILED;
    std::thread waiting([&] { waited = demuxer.WaitForSample(audio, 600'000); });
    EXPECT_EQ(demuxer.Stop(), UMC_OK);
    waiting.join();
    EXPECT_EQ(waited, UMC_OK);
    done.store(true);
    pictures.join();
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}

// A live stream of two recordings one after the other, the second with another picture size (the
// tables unchanged) or another program: with someone listening, the demuxing thread marks the
// change at the second recording's first PAT, where a pipeline built anew has to start, whatever
// it read past that.
TEST(ThreadedDemuxerThreadedTest, ChangedPictureSizeOrProgramIsMarkedAtTheFollowingTables) {
    testsupport::Watchdog watchdog(std::chrono::seconds(240));
    using testsupport::FfmpegTsRecording;
    const FfmpegTsRecording first{"720x576", 25, "mp2", true, 440, 1, {}};
    struct Case {
        const char* name;
        FfmpegTsRecording second;
    } const cases[] = {
        {"picture size", {"1280x720", 50, "mp2", false, 880, 1, {}}},
        {"program", {"720x576", 25, "mp2", true, 880, 1, testsupport::kOtherProgram}},
    };
    const std::string firstPath = TempPath("first.ts"), secondPath = TempPath("second.ts");
    ASSERT_EQ(testsupport::makeFfmpegTsRecording(first, firstPath), 0);
    const std::vector<uint8_t> firstBytes = ReadFile(firstPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testsupport::makeFfmpegTsRecording(c.second, secondPath), 0);
        std::vector<uint8_t> bytes = firstBytes;
        const std::vector<uint8_t> second = ReadFile(secondPath);
        bytes.insert(bytes.end(), second.begin(), second.end());

        LiveInput live;
        live.Push(bytes.data(), 256 * 1024);
        StructureChange change;
        DemuxerParams params;
        params.m_lFlags = kPlayerFlags;
        params.m_pDataReader = &live.reader;
        params.m_pStructureChange = &change;
        ThreadedDemuxer demuxer;
        ASSERT_EQ(demuxer.Init(&params, nullptr, true), UMC_OK);
        Players players(demuxer, SelectedTracks(demuxer));
        live.Push(bytes.data() + 256 * 1024, bytes.size() - 256 * 1024);
        ASSERT_TRUE(change.WaitMarked(60'000));
        EXPECT_EQ(change.Start(), firstBytes.size() + UnitStart(second, 0, 0));
        players.Finish();
        EXPECT_EQ(demuxer.Close(), UMC_OK);
    }
    std::remove(firstPath.c_str());
    std::remove(secondPath.c_str());
}

}  // namespace

// ffmpeg's program streams place the pictures about half a second ahead of their sound, more
// pictures than a track's slots hold: while the sound's player waits, the full picture track takes
// more, and the sound comes to its end although nobody takes a picture.
TEST(ThreadedDemuxerThreadedTest, SoundFarBehindFullPicturesStillComes) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    Stream stream{"ps_sound_behind", TempPath("sound_behind.mpg"), {}};
    testsupport::FfmpegLavfiRecording r;
    r.seconds = "2";
    r.format = "vob";
    ASSERT_EQ(testsupport::makeFfmpegLavfiRecording(r, stream.path), 0);
    stream.bytes = ReadFile(stream.path);
    MemoryStreamReader file(stream.bytes);
    ThreadedDemuxer demuxer;
    SplitterParams params = ParamsFor(&file);
    ASSERT_EQ(demuxer.Init(&params, nullptr, false), UMC_OK);
    SplitterInfo* info = nullptr;
    ASSERT_EQ(demuxer.GetInfo(&info), UMC_OK);
    std::optional<uint32_t> sound;
    for (uint32_t i = 0; i < info->m_nOfTracks; ++i)
        if (info->m_ppTrackInfo[i]->m_Type & 0x0FFF0000) sound = i;
    ASSERT_TRUE(sound.has_value());
    ASSERT_TRUE(info->m_ppTrackInfo[*sound]->m_isSelected.load());

    // A bounded wait per frame: before, the thread stayed blocked on the pictures and none came.
    constexpr uint32_t kFrameWaitMs = 10'000;
    size_t frames = 0;
    double lastPts = -1.0;
    for (;;) {
        MediaData frame;
        const Status status = demuxer.GetNextData(&frame, *sound);
        if (status == UMC_ERR_END_OF_STREAM) break;
        if (status == UMC_OK) {
            ++frames;
            lastPts = frame.GetTime();
            continue;
        }
        ASSERT_EQ(status, UMC_ERR_NOT_ENOUGH_DATA);
        ASSERT_EQ(demuxer.WaitForSample(*sound, kFrameWaitMs), UMC_OK)
            << "after " << frames << " sound frames";
    }
    // 2 s of 24 ms MPEG audio frames.
    EXPECT_GE(frames, 80u);
    EXPECT_GT(lastPts, 1.9);
    EXPECT_EQ(demuxer.Close(), UMC_OK);
    std::remove(stream.path.c_str());
}
