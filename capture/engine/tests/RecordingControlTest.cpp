// Recording control: the names of recording files, refused paths, the free-space guard, closing
// and deleting empty files, and stopping a recording from two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "AwaitState.h"
#include "EngineFixture.h"
#include "File.h"
#include "MemoryFileSystem.h"
#include "StreamFixtures.h"
#include "Utf16.h"

namespace capture::test {
namespace {

constexpr const char16_t* kStamp = u"20231114221320";  // wall second 1,700,000,000 in UTC

class RecordingControlTest : public EngineFixture {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        EngineFixture::SetUp();
        device.setAudioFormat(GUID_NULL, 2, 48000, 16);
        device.setAudioProbeResult(AUDIO_PCM_READY);
        device.setVideoSystem(1);
    }
    std::u16string at(const std::u16string& name) const { return folder.path16() + u"/" + name; }
    static void touch(const std::u16string& path) { std::ofstream(plat::toUtf8(path)) << "x"; }
    std::vector<int64_t> codes() const {
        std::vector<int64_t> out;
        for (const auto& m : window.messages()) {
            if (m.message == kStatusMsg) out.push_back(static_cast<int64_t>(m.wParam));
            if (m.message == WM_COPYDATA) out.push_back(static_cast<int64_t>(m.copyDataCode));
        }
        return out;
    }

    // A DV recording into path, its files in memory (the test ends the engine before disk goes).
    void recordDvInMemory(MemoryFileSystem& disk, const std::u16string& path) {
        writerFileSystem = &disk;
        engine = makeEngine(false);
        open(STREAM_DV);
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    }
    // The value of the last frames-recorded message.
    std::optional<int32_t> lastFramesRecorded() const {
        const Statuses all = statuses();
        const auto last = std::find_if(all.rbegin(), all.rend(),
                                       [](const auto& s) { return s.first == CAPN_FRAMES_RECORDED; });
        if (last == all.rend()) return std::nullopt;
        return last->second;
    }

    TempFolder folder;
};

TEST_F(RecordingControlTest, TimestampIsTheLocalTimeInFourteenDigits) {
    EXPECT_EQ(engine->FormatTimestamp(1'700'000'000), kStamp);
    EXPECT_EQ(engine->FormatTimestamp(0), u"19700101000000");
}

TEST_F(RecordingControlTest, StartNamesTheFileByPathExtensionAndKind) {
    std::filesystem::create_directories(folder.path() + "/my.dir");
    const struct {
        int32_t type;
        std::u16string path;
        const char16_t* extension;
        std::u16string expected;
    } rows[] = {
        {STREAM_DV, u"", nullptr, std::u16string(kStamp) + u".dv"},
        {STREAM_MPEG2TS, u"take", nullptr, u"take.m2t"},
        {STREAM_MPEG2TS, u"my.dir/take", u"xyz", u"my.dir/take.m2t"},
        {STREAM_DV, u"take.avi", nullptr, u"take.avi"},
        {STREAM_DV, u"take", u"dif", u"take.dif"},
        {STREAM_YUV422, u"clip", nullptr, u"clip.yuv"},
        {STREAM_MJPEG, u"clip", nullptr, u"clip.mov"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plat::toUtf8(row.expected));
        open(row.type, row.type == STREAM_DV || row.type == STREAM_MPEG2TS ? BUS_AVC : BUS_USB);
        const std::u16string path = at(row.path);
        ASSERT_EQ(engine->SaveStart(path.c_str(), row.extension, nullptr, 0), 1);
        const auto sent = texts();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], std::make_pair(uint64_t(CAPN_FILE_OPENED), at(row.expected)));
        EXPECT_TRUE(plat::fileExists(plat::toUtf8(at(row.expected))));
        EXPECT_TRUE(engine->isRecording());
        engine->SaveEnd();
        engine->End();
    }
}

TEST_F(RecordingControlTest, TimestampedNameThatExistsGetsACollisionNumber) {
    open(STREAM_DV);
    touch(at(std::u16string(kStamp) + u".dv"));
    touch(at(std::u16string(kStamp) + u"_00.dv"));
    const std::u16string path = folder.path16() + u"/";
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(engine->filePath(), at(std::u16string(kStamp) + u"_01.dv"));
}

TEST_F(RecordingControlTest, PathsWithoutAFolderBelowTheRootAreRefused) {
    open(STREAM_DV);
    const std::u16string refused[] = {u"", u"x", u"C:\\video\\", u"/Material.dv", u"relative/take", u"/"};
    testing::internal::CaptureStderr();
    for (const auto& path : refused) {
        EXPECT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 0) << plat::toUtf8(path);
        EXPECT_EQ(engine->AutoSplitSaveStart(path.c_str(), nullptr, 0), 0) << plat::toUtf8(path);
    }
    EXPECT_EQ(engine->SaveStart(nullptr, nullptr, nullptr, 0), 0);
    // Every refusal says why in the log.
    const std::string logged = testing::internal::GetCapturedStderr();
    size_t refusals = 0;
    for (size_t at = logged.find("recording refused"); at != std::string::npos;
         at = logged.find("recording refused", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2 * std::size(refused) + 1) << logged;
    EXPECT_NE(logged.find("recording refused (not an absolute path inside a folder): /Material.dv"),
              std::string::npos)
        << logged;
    EXPECT_FALSE(engine->isRecording());
    EXPECT_TRUE(window.messages().empty());
}

TEST_F(RecordingControlTest, RefusedStartLeavesTheRunningRecordingAlone) {
    open(STREAM_DV);
    ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 1), 1);
    EXPECT_EQ(engine->SaveStart(at(u"second.dv").c_str(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(engine->AutoSplitSaveStart(at(u"third").c_str(), nullptr, 0), 0);
    EXPECT_EQ(engine->filePath(), at(u"tape0001.dv"));
    EXPECT_TRUE(heldOpen(at(u"tape0001.dv")));
    EXPECT_FALSE(plat::fileExists(plat::toUtf8(at(u"second.dv"))));
    // The next file of the running recording is still named after its own path.
    std::u16string next;
    engine->BuildNextFileName(&next);
    EXPECT_EQ(next, at(u"tape0002.dv"));
}

TEST_F(RecordingControlTest, StartBeforeTheStreamKindIsKnownOpensAtTheFirstKnownPoll) {
    const struct {
        const char* name;
        bool automaticSplit;
        std::u16string given;
        std::u16string existing;  // a file of the name the recording would take
        std::u16string opened;
    } rows[] = {
        // First on the fresh engine: no start before has left an extension pending.
        {"automatic split without an extension", true, u"tape", u"", u"tape0000.dv"},
        {"automatic split whose first name exists", true, u"tape", u"tape0000.dv", u"tape0001.dv"},
        {"recording", false, u"take", u"", u"take.dv"},
        {"recording whose name exists", false, u"take", u"take.dv", u"take_00.dv"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The video device cannot be opened yet: no stream type.
        device.setOpenVideoResult(E_FAIL);
        open(STREAM_DV, BUS_AVC, false);
        ASSERT_EQ(engine->currentStreamType(), STREAM_NONE);
        const std::u16string path = at(row.given);
        ASSERT_EQ(row.automaticSplit ? engine->AutoSplitSaveStart(path.c_str(), nullptr, 0)
                                     : engine->SaveStart(path.c_str(), nullptr, nullptr, 0),
                  1);
        EXPECT_TRUE(texts().empty());
        EXPECT_TRUE(engine->isRecording());
        if (!row.existing.empty()) touch(at(row.existing));

        // The stream comes back through a change of device.
        device.setOpenVideoResult(S_OK);
        ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);
        scriptConverter(device, MODEL_NONE);
        ASSERT_EQ(engine->Initialize(), 1);
        feedAndPoll(dvStream(3));
        const auto sent = texts();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], std::make_pair(uint64_t(CAPN_FILE_OPENED), at(row.opened)));
        EXPECT_TRUE(heldOpen(at(row.opened)));
        engine->SaveEnd();
        EXPECT_EQ(plat::fileSize(plat::toUtf8(at(row.opened))), 3 * kDv625Frame);
        if (!row.existing.empty()) {
            EXPECT_EQ(plat::fileSize(plat::toUtf8(at(row.existing))), 1u) << "left as it was";
        }
        engine->End();
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
    }
}

// A recording never overwrites a file: a name that exists takes the next free name, and the
// opening reports the name used.
TEST_F(RecordingControlTest, ExistingFilesAreNeverOverwritten) {
    const struct {
        const char* name;
        std::u16string given;
        std::vector<std::u16string> existing;
        std::u16string opened;
    } rows[] = {
        {"name given in full", u"take.dv", {u"take.dv"}, u"take_00.dv"},
        {"suffixed names taken too", u"take.dv", {u"take.dv", u"take_00.dv"}, u"take_01.dv"},
        {"extension by kind", u"take", {u"take.dv"}, u"take_00.dv"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        open(STREAM_DV);
        for (const auto& name : row.existing) touch(at(name));
        ASSERT_EQ(engine->SaveStart(at(row.given).c_str(), nullptr, nullptr, 0), 1);
        EXPECT_EQ(texts(),
                  (std::vector<std::pair<uint64_t, std::u16string>>{{CAPN_FILE_OPENED, at(row.opened)}}));
        EXPECT_EQ(engine->filePath(), at(row.opened));
        feedAndPoll(dvStream(2));
        engine->SaveEnd();
        for (const auto& name : row.existing) EXPECT_EQ(plat::fileSize(plat::toUtf8(at(name))), 1u);
        EXPECT_EQ(plat::fileSize(plat::toUtf8(at(row.opened))), 2 * kDv625Frame);
        engine->End();
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
    }
}

// A movie's side file left by a crash (the broken movie deleted) holds its name: the movie takes
// the next free name, the log names the side file, and the side file is left alone. A movie stopped
// before its first picture is deleted, as an empty plain file is.
TEST_F(RecordingControlTest, LeftoverSideFileTakesTheNameAndAnEmptyMovieIsDeleted) {
    scriptConverter(device, MODEL_NONE);
    createUsb(STREAM_MJPEG, 320, 240, 25);
    ASSERT_EQ(engine->Initialize(), 1);
    touch(at(u"take.mov.mbf"));
    window.clear();
    testing::internal::CaptureStderr();
    ASSERT_EQ(engine->SaveStart(at(u"take.mov").c_str(), nullptr, nullptr, 0), 1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("taken by the side file " + plat::toUtf8(at(u"take.mov.mbf"))), std::string::npos)
        << logged;
    EXPECT_EQ(texts(),
              (std::vector<std::pair<uint64_t, std::u16string>>{{CAPN_FILE_OPENED, at(u"take_00.mov")}}));
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 0));
    EXPECT_EQ(texts().back(), (std::pair<uint64_t, std::u16string>{CAPN_FILE_DELETED, at(u"take_00.mov")}));
    EXPECT_FALSE(plat::fileExists(plat::toUtf8(at(u"take_00.mov"))));
    EXPECT_FALSE(plat::fileExists(plat::toUtf8(at(u"take_00.mov.mbf"))));
    EXPECT_EQ(plat::fileSize(plat::toUtf8(at(u"take.mov.mbf"))), 1u);
}

// Two engines recording to one path at once: the second records into a name of its own.
TEST_F(RecordingControlTest, SecondRecordingToTheSamePathTakesAnotherName) {
    open(STREAM_DV);
    testsupport::FakePivrex otherDevice;
    otherDevice.setDeleteOnLastRelease(false);
    otherDevice.setVideoFormatType(STREAM_DV);
    otherDevice.setVideoSystem(1);
    otherDevice.setAudioFormat(GUID_NULL, 2, 48000, 16);
    otherDevice.setAudioProbeResult(AUDIO_PCM_READY);
    scriptConverter(otherDevice, MODEL_NONE);
    EngineEnvironment env;
    env.createDevice = [&](IPIVREX** out) {
        otherDevice.AddRef();
        *out = &otherDevice;
        return S_OK;
    };
    env.clock = &clock;
    env.freeBytes = [](const std::string&) { return std::optional<uint64_t>(uint64_t(500) << 30); };
    env.pause = [](uint32_t) {};
    env.threads = false;
    CCaptureEngine other(std::move(env));
    plat::RecordingWindow otherWindow;
    ASSERT_EQ(other.Create(otherWindow.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
    other.Start(nullptr, 0);
    ASSERT_EQ(other.Initialize(), 1);

    const std::u16string path = at(u"take.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    ASSERT_EQ(other.SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(engine->filePath(), path);
    EXPECT_EQ(other.filePath(), at(u"take_00.dv"));
    const std::vector<uint8_t> mine = dvStream(3);
    const std::vector<uint8_t> theirs = dvStream(5);
    feedAndPoll(mine);
    otherDevice.feed(theirs);
    other.Poll();
    engine->SaveEnd();
    other.SaveEnd();
    other.End();
    EXPECT_EQ(plat::fileSize(plat::toUtf8(path)), mine.size());
    EXPECT_EQ(plat::fileSize(plat::toUtf8(at(u"take_00.dv"))), theirs.size());
}

TEST_F(RecordingControlTest, SplitNamesSkipNumbersThatExist) {
    open(STREAM_DV);
    touch(at(u"tape0003.dv"));
    touch(at(u"tape0004.dv"));
    ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 3), 1);
    EXPECT_EQ(engine->filePath(), at(u"tape0005.dv"));
    EXPECT_EQ(texts().at(0).second, at(u"tape0005.dv"));
    std::u16string next;
    engine->BuildNextFileName(&next);
    EXPECT_EQ(next, at(u"tape0006.dv"));
    engine->BuildNextFileName(&next);  // the counter went on past the name given out
    EXPECT_EQ(next, at(u"tape0007.dv"));
}

TEST_F(RecordingControlTest, SplitNamesOfAFolderAreTimestamped) {
    open(STREAM_MPEG2TS);
    const std::u16string base = folder.path16() + u"/";
    ASSERT_EQ(engine->AutoSplitSaveStart(base.c_str(), nullptr, 0), 1);
    EXPECT_EQ(engine->filePath(), at(std::u16string(kStamp) + u".m2t"));
    std::u16string next;
    engine->BuildNextFileName(&next);
    EXPECT_EQ(next, at(std::u16string(kStamp) + u"_00.m2t"));
}

TEST_F(RecordingControlTest, AutomaticSplitIsRefusedForKindsTheMaskExcludesAndForMovies) {
    open(STREAM_DV);
    ASSERT_EQ(engine->Create(window.handle(), STREAMMASK_MPEG2TS, &video, &audio, kStatusMsg), 1);
    EXPECT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 0), 0);
    open(STREAM_YUV422, BUS_USB);
    EXPECT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 0), 0);
    EXPECT_FALSE(engine->isRecording());
}

TEST_F(RecordingControlTest, FreeSpaceGuardByTheLimit) {
    const uint64_t limit = uint64_t(3) << 30;
    const struct {
        const char* name;
        std::optional<uint64_t> available;
        int result;
        Statuses posts;
        bool recording;
    } rows[] = {
        {"above", limit + (uint64_t(1) << 20), 1, {{CAPN_DISK_FREE_MB, 3073}}, true},
        {"at",
         limit,
         0,
         {{CAPN_DISK_FULL_MB, 3072}, {CAPN_FILE_CLOSED, 0}, {CAPN_RECORDING_STOPPED, STOP_DISK_FULL}},
         false},
        {"below",
         limit - 1,
         0,
         {{CAPN_DISK_FULL_MB, 3071}, {CAPN_FILE_CLOSED, 0}, {CAPN_RECORDING_STOPPED, STOP_DISK_FULL}},
         false},
        {"no answer", std::nullopt, 1, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        open(STREAM_DV);
        engine->SetFreeSpaceLimit(static_cast<uint32_t>(limit), static_cast<uint32_t>(limit >> 32));
        ASSERT_EQ(engine->SaveStart(at(u"take.dv").c_str(), nullptr, nullptr, 0), 1);
        window.clear();
        queriedFolders.clear();
        freeBytes = row.available;
        EXPECT_EQ(engine->CheckDiskSpace(), row.result);
        EXPECT_EQ(statuses(), row.posts);
        EXPECT_EQ(engine->isRecording(), row.recording);
        EXPECT_EQ(queriedFolders, std::vector<std::string>{folder.path()});
        engine->SaveEnd();
        engine->End();
    }
}

// A folder renamed during the recording cannot be queried, yet its open file is still written:
// the poll's bytes go to the file, and the guard asks again at the next poll.
TEST_F(RecordingControlTest, FailedFreeSpaceQueryLosesNoBytes) {
    open(STREAM_DV);
    const std::u16string path = at(u"take.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    const std::vector<uint8_t> frames = dvStream(9);
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    freeBytes = std::nullopt;
    feedAndPoll(std::span(frames).subspan(3 * kDv625Frame, 3 * kDv625Frame));
    freeBytes = uint64_t(500) << 30;
    feedAndPoll(std::span(frames).subspan(6 * kDv625Frame));
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 9));
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
    EXPECT_EQ(plat::fileSize(plat::toUtf8(path)), frames.size());
}

TEST_F(RecordingControlTest, EmptyFileIsDeletedWhenClosed) {
    open(STREAM_DV);
    const std::u16string path = at(u"empty.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_EQ(codes(), (std::vector<int64_t>{CAPN_FILE_CLOSED, CAPN_FILE_DELETED, CAPN_RECORDING_STOPPED}));
    EXPECT_EQ(texts().at(0).second, path);
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
    EXPECT_FALSE(plat::fileExists(plat::toUtf8(path)));
    EXPECT_EQ(engine->SaveEnd(), 0);
}

TEST_F(RecordingControlTest, RecordedFileIsKeptWithItsFrameCount) {
    open(STREAM_DV);
    const std::u16string path = at(u"take.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    const std::vector<uint8_t> frames = dvStream(6);
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    EXPECT_TRUE(posted(CAPN_FRAMES_RECORDED, 3));
    feedAndPoll(std::span(frames).subspan(3 * kDv625Frame));
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_EQ(codes(), (std::vector<int64_t>{CAPN_FILE_CLOSED, CAPN_RECORDING_STOPPED}));
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 6));
    EXPECT_EQ(plat::fileSize(plat::toUtf8(path)), frames.size());
}

TEST_F(RecordingControlTest, WriterStillOpenIsClosedWhateverTheStreamTypeBecame) {
    open(STREAM_DV);
    ASSERT_EQ(engine->SaveStart(at(u"take.dv").c_str(), nullptr, nullptr, 0), 1);
    // A device arrival that the device object cannot act on: no stream type any more.
    device.setDeviceGone(true);
    DeviceChangeRecord arrival{};
    arrival.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
    ASSERT_EQ(engine->SetConnectType(1, &arrival, &video, &audio), STREAM_NONE);
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_FALSE(heldOpen(at(u"take.dv")));
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 0));
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
}

// The program stops the recording while the capture thread's free-space guard is under way: the
// guard must not open the closed file again, which would truncate the recording.
TEST_F(RecordingControlTest, StopDuringTheFreeSpaceGuardKeepsTheClosedFile) {
    open(STREAM_DV);
    const std::u16string path = at(u"take.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    const std::vector<uint8_t> frames = dvStream(6);
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    duringFreeSpaceQuery = [this] {
        duringFreeSpaceQuery = nullptr;
        EXPECT_EQ(engine->SaveEnd(), 1);
    };
    window.clear();
    feedAndPoll(std::span(frames).subspan(3 * kDv625Frame));
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(heldOpen(path));
    EXPECT_EQ(count(CAPN_RECORDING_STOPPED), 1u);
    EXPECT_TRUE(texts().empty()) << "no file opened again";
    std::ifstream in(plat::toUtf8(path), std::ios::binary);
    const std::vector<uint8_t> kept{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(kept == std::vector<uint8_t>(frames.begin(), frames.begin() + 3 * kDv625Frame));
}

// A manual split whose file cannot be created, then a stop before any file opens again: the
// chunks after the split never reach a disk, and the stop says so.
TEST_F(RecordingControlTest, StopWithBytesLeftUnwrittenIsAStreamError) {
    open(STREAM_DV);
    const std::u16string path = at(u"take.dv");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    const std::vector<uint8_t> frames = dvStream(6);
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    ASSERT_EQ(engine->ManualSplit(at(u"missing/cut").c_str(), nullptr), 1);
    feedAndPoll(std::span(frames).subspan(3 * kDv625Frame));
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
    EXPECT_EQ(plat::fileSize(plat::toUtf8(path)), 3 * kDv625Frame);
}

// A disk that takes no more (no space, or the user's quota): the stop is said as a full disk, not
// as a fault of the stream; the whole frames that fitted stay.
TEST_F(RecordingControlTest, WriteToAFullDiskStopsAsDiskFull) {
    MemoryFileSystem files;
    writerFileSystem = &files;
    engine->End();
    engine = makeEngine(false);
    open(STREAM_DV);
    const std::u16string path = at(u"take.dv");
    files.failWritesPast(plat::toUtf8(path), 2 * kDv625Frame + 1000);
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    feedAndPoll(dvStream(4));
    window.clear();
    EXPECT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_DISK_FULL));
    EXPECT_EQ(count(CAPN_RECORDING_STOPPED), 1u);
    EXPECT_EQ(files.size(plat::toUtf8(path)), 2 * kDv625Frame);
    engine->End();
    engine.reset();
}

// The recording's folder deleted while it records (and made again, or not): the file is gone
// though writes to it still succeed. The recording stops with a write fault, counts no frame for
// the file, and nothing is written anew in its place.
TEST_F(RecordingControlTest, FolderDeletedWhileRecordingIsAWriteFault) {
    const std::vector<uint8_t> frames = dvStream(6);
    for (bool madeAgain : {false, true}) {
        SCOPED_TRACE(madeAgain);
        open(STREAM_DV);
        const std::string sub = plat::toUtf8(at(madeAgain ? u"again" : u"gone"));
        ASSERT_TRUE(std::filesystem::create_directory(sub));
        const std::u16string path = plat::fromUtf8(sub + "/take.dv");
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
        feedAndPoll(std::span(frames).first(3 * kDv625Frame));
        std::filesystem::remove_all(sub);
        if (madeAgain) std::filesystem::create_directory(sub);
        feedAndPoll(std::span(frames).subspan(3 * kDv625Frame));
        engine->SaveEnd();
        EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
        EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 0));
        EXPECT_EQ(lastFramesRecorded(), 0) << "the running count holds only what files hold";
        EXPECT_FALSE(plat::fileExists(plat::toUtf8(path)));
        engine->End();
        window.clear();
    }
}

// The recording's folder deleted and made again, and an empty file of the recording's name made in
// it by someone else before the stop: that file is not the recording's, so the rule that deletes an
// empty recording leaves it alone. A DV file with frames and a movie without a picture alike.
TEST_F(RecordingControlTest, EmptyFileOfTheNameMadeAfterADeletionIsNotDeleted) {
    const std::vector<uint8_t> frames = dvStream(3);
    for (const int32_t type : {STREAM_DV, STREAM_MJPEG}) {
        SCOPED_TRACE(type);
        open(type, type == STREAM_DV ? BUS_AVC : BUS_USB);
        const std::string sub = plat::toUtf8(at(u"again"));
        ASSERT_TRUE(std::filesystem::create_directory(sub));
        const std::u16string path = plat::fromUtf8(sub + (type == STREAM_DV ? "/take.dv" : "/take.mov"));
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
        if (type == STREAM_DV) feedAndPoll(frames);
        std::filesystem::remove_all(sub);
        std::filesystem::create_directory(sub);
        std::ofstream{plat::toUtf8(path)};
        engine->SaveEnd();
        EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        const std::vector<int64_t> sent = codes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), CAPN_FILE_DELETED), 0);
        EXPECT_EQ(plat::fileSize(plat::toUtf8(path)), 0u) << "the other file is left as it was";
        engine->End();
        window.clear();
        std::filesystem::remove_all(sub);
    }
}

// A write error cuts the file back to its last whole frame: the running count the program shows
// drops to the frames the file holds.
TEST_F(RecordingControlTest, RunningCountAfterAWriteErrorIsWhatTheFileHolds) {
    MemoryFileSystem disk;
    const std::u16string path = at(u"full.dv");
    disk.failWritesPast(plat::toUtf8(path), 4 * kDv625Frame + kDv625Frame / 2);
    recordDvInMemory(disk, path);
    const std::vector<uint8_t> frames = dvStream(6);
    feedAndPoll(std::span(frames).first(3 * kDv625Frame));
    feedAndPoll(std::span(frames).subspan(3 * kDv625Frame));
    engine->SaveEnd();
    EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_DISK_FULL));
    EXPECT_TRUE(posted(CAPN_FILE_CLOSED, 4));
    EXPECT_EQ(lastFramesRecorded(), 4);
    EXPECT_EQ(engine->framesRecorded(), 4);
    EXPECT_EQ(disk.size(plat::toUtf8(path)), 4 * kDv625Frame);
    engine->End();
    engine.reset();
}

// A split file that cannot be created yet: the polls that come before a file opens keep their
// bytes in the writer's queue, so the file opened later starts at the split and no gap opens.
TEST_F(RecordingControlTest, BytesWaitingForAFileAfterAFailedSplitLeaveNoGap) {
    MemoryFileSystem disk;
    const std::u16string path = at(u"take.dv");
    recordDvInMemory(disk, path);
    const std::vector<uint8_t> frames = dvStream(12);
    const auto part = [&](size_t from, size_t to) {
        return std::span(frames).subspan(from * kDv625Frame, (to - from) * kDv625Frame);
    };
    feedAndPoll(part(0, 3));
    const std::u16string cut = at(u"cut");
    ASSERT_EQ(engine->ManualSplit(cut.c_str(), nullptr), 1);
    disk.failOpen(plat::toUtf8(cut) + "0000.dv");
    disk.failOpen(plat::toUtf8(path) + "0001.dv");  // the name given after the failed split
    feedAndPoll(part(3, 6));
    // The writer lost its file at the split; the deferred opening fails for now.
    ASSERT_TRUE(testsupport::AwaitState([&] { return engine->CheckDiskSpace() == 0; }));
    feedAndPoll(part(6, 9));
    disk.allowOpen(plat::toUtf8(engine->filePath()));
    feedAndPoll(part(9, 12));
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    const std::vector<uint8_t> first = disk.contents(plat::toUtf8(path));
    ASSERT_EQ(engine->filePath(), path + u"0001.dv");
    const std::vector<uint8_t> second = disk.contents(plat::toUtf8(path) + "0001.dv");
    EXPECT_TRUE(first == std::vector<uint8_t>(part(0, 3).begin(), part(0, 3).end()));
    EXPECT_TRUE(second == std::vector<uint8_t>(part(3, 12).begin(), part(3, 12).end()))
        << second.size() / kDv625Frame << " frames in the file after the split";
    engine->End();
    engine.reset();
}

// Split names taken between naming and creation (another recording made them) in automatic-split
// recordings numbered by a counter. The take goes to a free form of its own name, and the names
// queued after it keep theirs, in order; a manual split asked for while the writer looks for the
// free name is kept for the next split.
class TakenSplitNameTest : public RecordingControlTest {
protected:
    void SetUp() override {
        RecordingControlTest::SetUp();
        engine->End();
        writerFileSystem = &disk;
        engine = makeEngine(false);
        open(STREAM_DV);
        ASSERT_TRUE(disk.open(base + "0002.dv", WriterFileSystem::Mode::Create));
        ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 1), 1);
        // Names are checked in the real folder: the first file, in memory here, is mirrored there.
        touch(at(u"tape0001.dv"));
    }
    void TearDown() override {
        disk.setWriteHooks(nullptr, nullptr);
        RecordingControlTest::TearDown();
        engine.reset();
    }
    // Takes of three frames, each an hour after the last.
    static std::vector<uint8_t> takes(int64_t count) {
        streamgen::DvStreamOptions options;
        options.takeFrames = 3;
        return dvStream(3 * count, options);
    }
    static std::vector<uint8_t> take(const std::vector<uint8_t>& stream, size_t n) {
        const auto from = stream.begin() + static_cast<ptrdiff_t>(3 * n * kDv625Frame);
        return {from, from + static_cast<ptrdiff_t>(3 * kDv625Frame)};
    }

    MemoryFileSystem disk;
    const std::string base = plat::toUtf8(at(u"tape"));
};

TEST_F(TakenSplitNameTest, LaterNamesKeepTheirOrder) {
    const std::vector<uint8_t> stream = takes(4);
    feedAndPoll(stream);  // the three split names are formed before the writer meets the taken one
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    EXPECT_TRUE(disk.contents(base + "0001.dv") == take(stream, 0));
    EXPECT_TRUE(disk.contents(base + "0002_00.dv") == take(stream, 1));
    EXPECT_TRUE(disk.contents(base + "0003.dv") == take(stream, 2));
    EXPECT_TRUE(disk.contents(base + "0004.dv") == take(stream, 3));
    EXPECT_EQ(disk.size(base + "0002.dv"), 0u) << "the other recording's file is left alone";
}

TEST_F(TakenSplitNameTest, ManualSplitAskedMeanwhileIsKept) {
    const std::vector<uint8_t> stream = takes(3);
    std::mutex gate;  // held: the writer waits before its next write
    disk.setWriteHooks([&] { std::lock_guard wait(gate); }, nullptr);
    feedAndPoll(take(stream, 0));
    {
        std::unique_lock held(gate);
        feedAndPoll(take(stream, 1));  // split to the taken name, which the writer has not reached
        ASSERT_EQ(engine->ManualSplit(at(u"cut").c_str(), nullptr), 1);
    }
    ASSERT_TRUE(testsupport::AwaitState([&] { return disk.paths().size() == 3; }))
        << "the writer found no free name for the taken one";
    feedAndPoll(take(stream, 2));
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(disk.contents(base + "0001.dv") == take(stream, 0));
    EXPECT_TRUE(disk.contents(base + "0002_00.dv") == take(stream, 1));
    EXPECT_TRUE(disk.contents(plat::toUtf8(at(u"cut0003.dv"))) == take(stream, 2));
}

// An automatic-split recording stays armed across a device removal. When the stream comes back on
// a device chosen anew, the recording goes on in a new file; the one closed at the removal keeps
// its bytes.
TEST_F(RecordingControlTest, RecordingResumedAfterARemovalKeepsTheClosedFile) {
    open(STREAM_DV);
    ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 1), 1);
    const std::vector<uint8_t> frames = dvStream(6);
    const std::span<const uint8_t> before = std::span(frames).first(3 * kDv625Frame);
    const std::span<const uint8_t> after = std::span(frames).subspan(3 * kDv625Frame);
    feedAndPoll(before);
    ASSERT_EQ(engine->SetConnectType(2, nullptr, &video, &audio), STREAM_NONE);
    ASSERT_TRUE(engine->isRecording());
    ASSERT_EQ(engine->ChangeDevice(&video, &audio), 1);
    window.clear();
    feedAndPoll(after);
    EXPECT_EQ(texts(),
              (std::vector<std::pair<uint64_t, std::u16string>>{{CAPN_FILE_OPENED, at(u"tape0002.dv")}}));
    EXPECT_EQ(engine->SaveEnd(), 1);
    auto read = [](const std::u16string& path) {
        std::ifstream in(plat::toUtf8(path), std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
    };
    EXPECT_TRUE(read(at(u"tape0001.dv")) == std::vector<uint8_t>(before.begin(), before.end()));
    EXPECT_TRUE(read(at(u"tape0002.dv")) == std::vector<uint8_t>(after.begin(), after.end()));
}

TEST_F(RecordingControlTest, ManualSplitNeedsARecordingAndARecordingPath) {
    open(STREAM_DV);
    EXPECT_EQ(engine->ManualSplit(at(u"cut").c_str(), u"ignored"), 0);
    ASSERT_EQ(engine->SaveStart(at(u"take.dv").c_str(), nullptr, nullptr, 0), 1);
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", u"cut", u"/cut"})
        EXPECT_EQ(engine->ManualSplit(name, u""), 0) << (name ? plat::toUtf8(name) : "null");
    EXPECT_EQ(engine->ManualSplit(at(u"cut").c_str(), u""), 1);
    engine->SaveEnd();
}

TEST_F(RecordingControlTest, TwoThreadsStoppingTogetherStopOnce) {
    for (int round = 0; round < 5; ++round) {
        open(STREAM_DV);
        ASSERT_EQ(engine->SaveStart(at(u"take.dv").c_str(), nullptr, nullptr, 0), 1);
        window.clear();
        std::barrier together(2);
        int results[2] = {};
        std::thread status([&] {
            together.arrive_and_wait();
            results[0] = engine->StopRecording(STOP_DECK);
        });
        std::thread capture([&] {
            together.arrive_and_wait();
            results[1] = engine->StopRecording(STOP_STREAM_ERROR);
        });
        status.join();
        capture.join();
        EXPECT_EQ(results[0] + results[1], 1);
        EXPECT_EQ(count(CAPN_RECORDING_STOPPED), 1u);
        EXPECT_EQ(count(CAPN_FILE_CLOSED), 1u);
        engine->End();
    }
}

}  // namespace
}  // namespace capture::test
