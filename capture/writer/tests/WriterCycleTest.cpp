// The writer cycle on plain recordings, run by hand: order, the announcement gate and the
// catch-up, byte-exact splits, failed splits, closing, queue limits and write errors.
#include <gtest/gtest.h>

#include "AtomWalker.h"
#include "MovieFixture.h"
#include "Utf16.h"
#include "WriterFixture.h"

namespace capture::test {
namespace {

constexpr char16_t kPath[] = u"/rec/take0001.dv";
constexpr char kPath8[] = "/rec/take0001.dv";

class WriterCycleTest : public WriterFixture {
protected:
    // A TS recording into /rec/a.m2t with chunks 10 and 11 of ten packets each, cut into b.m2t two
    // packets into chunk 10, into c.m2t five packets into it, and into d.m2t at chunk 11.
    void QueueChunksWithThreeCuts() {
        ASSERT_EQ(writer->OpenPlain(STREAM_MPEG2TS, u"/rec/a.m2t"), 1);
        QueueVideo(10, 1880);
        QueueVideo(11, 1880);
        writer->SetSplitPoint(u"/rec/b.m2t", 10, 376);
        writer->SetSplitPoint(u"/rec/c.m2t", 10, 940);
        writer->SetSplitPoint(u"/rec/d.m2t", 11, 0);
    }
    // The four files those chunks give, the second under the name it was created with.
    void ExpectTheFourFiles(const std::string& second) {
        const auto c10 = ChunkBytes(10, 1880);
        EXPECT_EQ(fs.contents("/rec/a.m2t"), Slice(c10, 0, 376));
        EXPECT_EQ(fs.contents(second), Slice(c10, 376, 940));
        EXPECT_EQ(fs.contents("/rec/c.m2t"), Slice(c10, 940, 1880));
        EXPECT_EQ(fs.contents("/rec/d.m2t"), ChunkBytes(11, 1880));
    }
};

// Two 625/50 DV frames per chunk, and where they begin.
constexpr size_t kDvFrame = 144000;
ChunkFrames TwoDvFrames() { return {{0, static_cast<uint32_t>(kDvFrame)}, 0}; }

TEST_F(WriterCycleTest, WritesAnnouncedChunksInOrderOnePerCycle) {
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    EXPECT_EQ(w.LastWrittenVideoId(), -1);
    std::vector<uint8_t> expected;
    for (int64_t id = 0; id < 5; ++id) {
        QueueVideo(id);
        w.Announce(id);
    }
    for (int64_t id = 0; id < 5; ++id) {
        w.RunCycle();
        EXPECT_EQ(w.LastWrittenVideoId(), id);
        expected = Concat({expected, ChunkBytes(id, 1000)});
        EXPECT_EQ(fs.contents(kPath8), expected) << "after cycle " << id;
    }
    EXPECT_EQ(w.BytesWritten(), 5000u);
}

TEST_F(WriterCycleTest, AnnouncementGateAndCatchUp) {
    struct Case {
        int64_t announced;  // -1: nothing announced yet
        int64_t head;
        bool written;
    };
    const Case cases[] = {
        {3, 4, false}, {3, 12, false}, {3, 13, true}, {-1, 8, false},
        {-1, 9, true}, {5, 5, true},   {5, 2, true},
    };
    for (const auto& c : cases) {
        fs.remove(kPath8);  // the case before left its file; recording files are never overwritten
        auto& w = Make();
        ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
        if (c.announced >= 0) w.Announce(c.announced);
        QueueVideo(c.head);
        w.RunCycle();
        EXPECT_EQ(fs.size(kPath8), c.written ? 1000u : 0u)
            << "announced " << c.announced << " head " << c.head;
        EXPECT_EQ(w.LastWrittenVideoId(), c.written ? c.head : -1);
        if (!c.written) {
            w.Announce(c.head);
            w.RunCycle();
            EXPECT_EQ(fs.size(kPath8), 1000u) << "written after its announcement";
        }
        w.Close();
    }
}

TEST_F(WriterCycleTest, SplitIsByteExact) {
    constexpr size_t kChunk = 288000;  // two 625/50 DV frames
    for (size_t offset : {size_t{0}, size_t{120000}, kChunk}) {
        window.clear();
        for (const char* left : {kPath8, "/rec/take0002.dv"}) fs.remove(left);  // by the offset before
        auto& w = Make();
        ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
        for (int64_t id = 5; id <= 8; ++id) QueueVideo(id, kChunk);
        w.Announce(8);
        w.SetSplitPoint(u"/rec/take0002.dv", 7, static_cast<int64_t>(offset));
        Cycles(4);
        const auto c7 = ChunkBytes(7, kChunk);
        EXPECT_EQ(fs.contents(kPath8),
                  Concat({ChunkBytes(5, kChunk), ChunkBytes(6, kChunk), Slice(c7, 0, offset)}))
            << "offset " << offset;
        EXPECT_EQ(fs.contents("/rec/take0002.dv"), Concat({Slice(c7, offset, kChunk), ChunkBytes(8, kChunk)}))
            << "offset " << offset;
        EXPECT_EQ(w.Path(), u"/rec/take0002.dv");
        EXPECT_EQ(w.CurrentFileBytes(), kChunk - offset + kChunk);
        std::vector<plat::RecordedMessage> texts;
        for (const auto& m : window.messages())
            if (m.message == WM_COPYDATA) texts.push_back(m);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].sent);
        EXPECT_EQ(texts[0].copyDataCode, uint64_t(CAPN_SPLIT_FILE_OPENED));
        EXPECT_EQ(texts[0].text, u"/rec/take0002.dv");
        EXPECT_EQ(texts[0].copyDataBytes, (16u + 1u) * 2u);
        // The first file's close, with its own count (these chunks name no frames).
        EXPECT_EQ(window.statuses(WM_CAPTURE_STATUS),
                  (std::vector<std::pair<int32_t, int32_t>>{{CAPN_FILE_CLOSED, 0}}));
        w.Close();
    }
}

// A split at the very start of a recording leaves no empty first file behind.
TEST_F(WriterCycleTest, SplitBeforeTheFirstByteRemovesTheEmptyFile) {
    constexpr size_t kChunk = 288000;
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    QueueVideo(0, kChunk);
    w.Announce(0);
    w.SetSplitPoint(u"/rec/take0002.dv", 0, 0);
    Cycles(1);
    EXPECT_FALSE(fs.exists(kPath8));
    EXPECT_EQ(fs.contents("/rec/take0002.dv"), ChunkBytes(0, kChunk));
    w.Close();
}

// Split points queue up: two of them set before the writer reaches the first, and two in one
// chunk, all taken; the catch-up write (nothing announced) honours them too.
TEST_F(WriterCycleTest, QueuedSplitPointsAreAllTakenAlsoByCatchUp) {
    Make();
    QueueChunksWithThreeCuts();
    Cycles(2);
    ExpectTheFourFiles("/rec/b.m2t");
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].second, u"/rec/b.m2t");
    EXPECT_EQ(texts[2].second, u"/rec/d.m2t");
}

TEST_F(WriterCycleTest, FailedSplitWaitsForTheNextFileAndLosesNothing) {
    fs.failOpen("/rec/b.dv");
    host.next = u"/rec/take0002.dv";
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    for (int64_t id = 0; id < 3; ++id) QueueVideo(id);
    w.Announce(2);
    w.SetSplitPoint(u"/rec/b.dv", 1, 400);
    Cycles(2);
    EXPECT_EQ(host.calls, 1);
    EXPECT_FALSE(w.IsFileOpen());
    EXPECT_TRUE(w.IsOpen());
    EXPECT_EQ(w.Path(), host.next);
    EXPECT_EQ(w.LastWrittenVideoId(), 0);
    EXPECT_TRUE(Texts().empty());
    Cycles(2);  // no file: nothing is written
    EXPECT_EQ(w.LastWrittenVideoId(), 0);

    // The free-space guard opens the file under the name the host gave.
    ASSERT_EQ(w.OpenPlain(STREAM_DV, host.next), 1);
    Cycles(2);
    EXPECT_EQ(w.LastWrittenVideoId(), 2);
    const auto c1 = ChunkBytes(1, 1000);
    EXPECT_EQ(fs.contents(kPath8), Concat({ChunkBytes(0, 1000), Slice(c1, 0, 400)}));
    EXPECT_EQ(fs.contents("/rec/take0002.dv"), Concat({Slice(c1, 400, 1000), ChunkBytes(2, 1000)}));
    EXPECT_EQ(w.Failure(), WriterFailure::None);
}

// A split file's name taken between naming and creation (another recording to the same base, or
// an earlier split named in the same second) gives way to a free name; the later cuts of the chunk
// keep their places, and nothing is dropped.
TEST_F(WriterCycleTest, SplitNameTakenMeanwhileGoesToAFreeName) {
    ASSERT_NE(fs.open("/rec/b.m2t", WriterFileSystem::Mode::Create), nullptr);  // taken by another
    WriterOptions o = Options();
    std::vector<std::u16string> taken;
    o.freeNameFor = [&](const std::u16string& name) {
        taken.push_back(name);
        return std::u16string(u"/rec/b_00.m2t");
    };
    auto& w = Make(o);
    QueueChunksWithThreeCuts();
    w.Announce(11);
    Cycles(2);
    w.Close();
    EXPECT_EQ(taken, std::vector<std::u16string>{u"/rec/b.m2t"});
    EXPECT_EQ(fs.size("/rec/b.m2t"), 0u) << "the other recording's file is left alone";
    ExpectTheFourFiles("/rec/b_00.m2t");
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].second, u"/rec/b_00.m2t");
    EXPECT_EQ(w.Failure(), WriterFailure::None);
}

// A split file that cannot be created: the rest of the chunk waits for the next file, and a later
// cut in the same chunk still falls where it was set.
TEST_F(WriterCycleTest, FailedSplitKeepsTheLaterCutsOfTheChunkInPlace) {
    fs.failOpen("/rec/b.m2t");
    host.next = u"/rec/next.m2t";
    auto& w = Make();
    QueueChunksWithThreeCuts();
    w.Announce(11);
    Cycles(1);
    ASSERT_FALSE(w.IsFileOpen());
    ASSERT_EQ(w.OpenPlain(STREAM_MPEG2TS, host.next), 1);  // as the free-space guard opens it
    Cycles(2);
    w.Close();
    ExpectTheFourFiles("/rec/next.m2t");
    EXPECT_EQ(w.Failure(), WriterFailure::None);
}

// A recording file deleted under the writer (alone, or with its folder, which may be made again)
// still takes writes on a real disk, and they would be lost: the next cycle fails the recording
// with a reason that names the file, and its frames no longer count. A deletion after the last
// write is found when the file closes.
TEST_F(WriterCycleTest, DeletedRecordingFileFailsTheRecording) {
    const struct {
        const char* name;
        bool madeAgain;     // a new file of the same name appears (the folder was made again)
        bool afterTheLast;  // deleted after the last chunk was written
    } cases[] = {{"deleted", false, false},
                 {"deleted and made again", true, false},
                 {"deleted before the close", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs.remove(kPath8);
        auto& w = Make();
        ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
        ASSERT_EQ(w.QueueVideo(0, ChunkBytes(0, 2 * kDvFrame), TwoDvFrames()), 1);
        w.Announce(0);
        Cycles(1);
        ASSERT_EQ(w.FileFrames(), 2u);
        if (!c.afterTheLast) {
            ASSERT_EQ(w.QueueVideo(1, ChunkBytes(1, 2 * kDvFrame), TwoDvFrames()), 1);
        }
        fs.remove(kPath8);
        if (c.madeAgain) {
            ASSERT_NE(fs.open(kPath8, WriterFileSystem::Mode::Create), nullptr);
        }
        w.Announce(1);
        testing::internal::CaptureStderr();
        Cycles(1);
        w.Close();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.Failure(), WriterFailure::WriteError);
        EXPECT_NE(logged.find(std::string("the recording file ") + kPath8 + " was deleted"),
                  std::string::npos)
            << logged;
        EXPECT_EQ(w.FileFrames(), 0u);
        EXPECT_EQ(w.FramesLost(), c.afterTheLast ? 2u : 4u);
        EXPECT_EQ(fs.size(kPath8), 0u);
        window.clear();
    }
}

// The free-space guard opens a file whenever none is open. While the writer asks for the next
// name after a failed split, its file must not count as closed yet: the guard would open a file
// of its own, and the name given afterwards would then name another file than the one open.
TEST_F(WriterCycleTest, FailedSplitNamesTheNextFileBeforeItCountsAsClosed) {
    fs.failOpen("/rec/b.dv");
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    QueueVideo(0);
    w.Announce(0);
    w.SetSplitPoint(u"/rec/b.dv", 0, 400);
    bool guardOpened = false;
    host.whileNaming = [&] {
        if (!w.IsFileOpen()) guardOpened = w.OpenPlain(STREAM_DV, u"/rec/guard.dv") == 1;
    };
    w.RunCycle();
    EXPECT_EQ(host.calls, 1);
    EXPECT_FALSE(guardOpened);
    EXPECT_FALSE(w.IsFileOpen());
    EXPECT_EQ(w.Path(), host.next);
}

TEST_F(WriterCycleTest, CloseWritesWhatIsQueuedAndRefusesLaterChunks) {
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    for (int64_t id = 0; id < 4; ++id) QueueVideo(id);
    w.Announce(1);  // 2 and 3 not announced yet
    w.SetSplitPoint(u"/rec/b.dv", 3, 100);
    w.RunCycle();
    w.Close();
    EXPECT_FALSE(w.IsOpen());
    EXPECT_FALSE(w.IsFileOpen());
    EXPECT_EQ(w.StreamType(), STREAM_NONE);
    EXPECT_EQ(w.LastWrittenVideoId(), 3);
    const auto c3 = ChunkBytes(3, 1000);
    EXPECT_EQ(fs.contents(kPath8),
              Concat({ChunkBytes(0, 1000), ChunkBytes(1, 1000), ChunkBytes(2, 1000), Slice(c3, 0, 100)}));
    EXPECT_EQ(fs.contents("/rec/b.dv"), Slice(c3, 100, 1000));
    const auto b = ChunkBytes(4, 10);
    EXPECT_EQ(w.QueueVideo(10, 4, b.data()), 0);
    w.Close();  // a second close does nothing
}

// Chunks that Close cannot write are lost; the recording then counts as failed, not as complete.
TEST_F(WriterCycleTest, ChunksLeftUnwrittenAtCloseFailTheRecording) {
    struct Case {
        const char* name;
        bool drainRunsOut;  // the disk is slow: the drain's time ends after one write
        bool splitFails;    // no file is open when Close drains
        std::vector<uint8_t> written;
    };
    const auto c1 = ChunkBytes(1, 1000);
    const Case cases[] = {
        {"drain time runs out", true, false, Concat({ChunkBytes(0, 1000), ChunkBytes(1, 1000)})},
        {"no file after a failed split", false, true, Concat({ChunkBytes(0, 1000), Slice(c1, 0, 400)})},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs.remove(kPath8);  // left by the case before; recording files are never overwritten
        if (row.splitFails) fs.failOpen("/rec/b.dv");
        auto& w = Make();
        ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
        for (int64_t id = 0; id < 3; ++id) QueueVideo(id);
        w.Announce(2);
        if (row.splitFails) w.SetSplitPoint(u"/rec/b.dv", 1, 400);
        w.RunCycle();
        if (row.splitFails) w.RunCycle();
        if (row.drainRunsOut) fs.setWriteHooks({}, [this] { clock.advanceMs(5000); });
        w.Close();
        fs.setWriteHooks({}, {});
        EXPECT_NE(w.Failure(), WriterFailure::None);
        EXPECT_EQ(fs.contents(kPath8), row.written);
    }
}

TEST_F(WriterCycleTest, EmptyRecordingLeavesAnEmptyFile) {
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_MPEG2TS, u"/rec/a.m2t"), 1);
    w.Close();
    EXPECT_TRUE(fs.exists("/rec/a.m2t"));
    EXPECT_EQ(fs.size("/rec/a.m2t"), 0u);
    EXPECT_EQ(w.CurrentFileBytes(), 0u);
}

TEST_F(WriterCycleTest, OpenRefusals) {
    auto& w = Make();
    EXPECT_EQ(w.OpenPlain(STREAM_YUV422, kPath), 0);
    fs.failOpen(kPath8);
    EXPECT_EQ(w.OpenPlain(STREAM_DV, kPath), 0);
    EXPECT_FALSE(w.IsOpen());
    const auto b = ChunkBytes(0, 10);
    EXPECT_EQ(w.QueueVideo(10, 0, b.data()), 0) << "not open";
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/other.dv"), 1);
    EXPECT_EQ(w.OpenPlain(STREAM_DV, u"/rec/third.dv"), 0) << "a file is open";
    EXPECT_EQ(w.QueueVideo(0, 0, b.data()), 0) << "length 0";
    EXPECT_EQ(w.QueueVideo(10, 0, nullptr), 0) << "no bytes";
    EXPECT_EQ(w.Failure(), WriterFailure::None);
}

TEST_F(WriterCycleTest, FullQueueFailsTheRecording) {
    auto o = Options();
    o.maxQueuedChunks = 3;
    auto& w = Make(o);
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    for (int64_t id = 0; id < 3; ++id) QueueVideo(id);
    const auto b = ChunkBytes(3, 1000);
    EXPECT_EQ(w.QueueVideo(1000, 3, b.data()), 0);
    EXPECT_EQ(w.Failure(), WriterFailure::QueueFull);
    EXPECT_EQ(w.QueueVideo(1000, 4, b.data()), 0) << "nothing more after the failure";
}

TEST_F(WriterCycleTest, WriteErrorFailsTheRecordingAndCountsOnlyWrittenBytes) {
    fs.failWritesPast(kPath8, 1500);
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    for (int64_t id = 0; id < 3; ++id) QueueVideo(id);
    w.Announce(2);
    testing::internal::CaptureStderr();
    Cycles(3);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("No space left on device"), std::string::npos) << logged;
    EXPECT_EQ(w.Failure(), WriterFailure::WriteError);
    EXPECT_EQ(w.LastWrittenVideoId(), 0);
    EXPECT_EQ(w.BytesWritten(), 1000u);
    const auto b = ChunkBytes(3, 1000);
    EXPECT_EQ(w.QueueVideo(1000, 3, b.data()), 0);
    w.Close();
    EXPECT_EQ(fs.size(kPath8), 1000u);
}

// Each file of a split recording counts the frames that reached it, not the recording's running
// total.
TEST_F(WriterCycleTest, EachFileCountsItsOwnFrames) {
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    for (int64_t id = 0; id < 4; ++id)
        ASSERT_EQ(w.QueueVideo(id, ChunkBytes(id, 2 * kDvFrame), TwoDvFrames()), 1);
    w.SetSplitPoint(u"/rec/take0002.dv", 2, static_cast<int64_t>(kDvFrame));
    w.Announce(3);
    Cycles(4);
    EXPECT_EQ(w.FileFrames(), 3u) << "the second file: the rest of chunk 2 and chunk 3";
    w.Close();
    EXPECT_EQ(w.FileFrames(), 3u);
    EXPECT_EQ(window.statuses(WM_CAPTURE_STATUS),
              (std::vector<std::pair<int32_t, int32_t>>{{CAPN_FILE_CLOSED, 5}}));
    EXPECT_EQ(fs.size(kPath8), 5 * kDvFrame);
}

// A full disk that takes part of a chunk: the file ends on its last whole frame (DV) or packet
// (MPEG-2 TS), counts only the frames it holds, and the recording has failed.
TEST_F(WriterCycleTest, WriteErrorEndsTheFileOnItsLastWholeUnit) {
    constexpr size_t kTsChunk = 100 * 188;
    const struct Case {
        int32_t type;
        size_t chunk;
        ChunkFrames frames;
        uint64_t limit;  // the disk is full here
        uint64_t size;   // the file after the failure
        uint64_t fileFrames;
    } cases[] = {
        // Chunk 1 reaches 1.5 frames into the disk: its first frame stays.
        {STREAM_DV, 2 * kDvFrame, TwoDvFrames(), 2 * kDvFrame + kDvFrame + kDvFrame / 2, 3 * kDvFrame, 3},
        // Not even one whole frame of chunk 1.
        {STREAM_DV, 2 * kDvFrame, TwoDvFrames(), 2 * kDvFrame + 1000, 2 * kDvFrame, 2},
        // 30.5 packets of chunk 1: 30 stay, with the two pictures that begin in them.
        {STREAM_MPEG2TS,
         kTsChunk,
         {{0, 20 * 188, 40 * 188}, 188},
         kTsChunk + 30 * 188 + 94,
         kTsChunk + 30 * 188,
         5},
    };
    for (const Case& c : cases) {
        const char* path = c.type == STREAM_DV ? "/rec/full.dv" : "/rec/full.m2t";
        fs.remove(path);
        fs.failWritesPast(path, c.limit);
        auto& w = Make();
        ASSERT_EQ(w.OpenPlain(c.type, plat::fromUtf8(path)), 1);
        for (int64_t id = 0; id < 3; ++id) ASSERT_EQ(w.QueueVideo(id, ChunkBytes(id, c.chunk), c.frames), 1);
        w.Announce(2);
        testing::internal::CaptureStderr();
        Cycles(3);
        testing::internal::GetCapturedStderr();
        w.Close();
        EXPECT_EQ(w.Failure(), WriterFailure::WriteError) << path;
        EXPECT_EQ(fs.size(path), c.size) << path << " limit " << c.limit;
        EXPECT_EQ(w.FileFrames(), c.fileFrames) << path << " limit " << c.limit;
        // The frames queued that the file does not hold come off the recording's count.
        EXPECT_EQ(w.FramesLost(), 3 * c.frames.starts.size() - c.fileFrames) << path << " limit " << c.limit;
        EXPECT_EQ(fs.contents(path),
                  Slice(Concat({ChunkBytes(0, c.chunk), ChunkBytes(1, c.chunk)}), 0, c.size));
    }
}

// A movie cycle writes one video chunk and at most one announced audio chunk, then refreshes the
// side file and the mdat size; closing appends the header and removes the side file.
// The folder deleted under a split recording takes the files closed at earlier splits too: none of
// their frames count any more.
TEST_F(WriterCycleTest, FilesClosedAtSplitsAndDeletedWithTheFolderCountNoFrames) {
    auto& w = Make();
    ASSERT_EQ(w.OpenPlain(STREAM_DV, kPath), 1);
    ASSERT_EQ(w.QueueVideo(0, ChunkBytes(0, 2 * kDvFrame), TwoDvFrames()), 1);
    w.SetSplitPoint(u"/rec/take0002.dv", 0, static_cast<int64_t>(kDvFrame));
    w.Announce(0);
    Cycles(1);
    ASSERT_EQ(fs.size(kPath8), kDvFrame);
    ASSERT_EQ(w.QueueVideo(1, ChunkBytes(1, 2 * kDvFrame), TwoDvFrames()), 1);
    for (const char* path : {kPath8, "/rec/take0002.dv"}) fs.remove(path);
    w.Announce(1);
    testing::internal::CaptureStderr();
    Cycles(1);
    w.Close();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.Failure(), WriterFailure::WriteError);
    EXPECT_EQ(w.FramesLost(), 4u);
}

// A movie deleted while it is recorded fails the recording at the next cycle, as a plain file does.
TEST_F(WriterCycleTest, DeletedMovieFailsTheRecording) {
    auto& w = Make();
    const auto format = MovieFormat(4, 2, 25.0);
    ASSERT_EQ(w.OpenMovie(&format, u"/rec/gone.mov", STREAM_YUV422, 0), 1);
    const std::vector<uint8_t> video(2 * 16, 0x80);  // two 4 x 2 frames
    for (int64_t id = 0; id < 2; ++id) ASSERT_EQ(w.QueueVideo(32, id, video.data()), 1);
    w.Announce(1);
    w.RunCycle();
    ASSERT_EQ(w.Failure(), WriterFailure::None);
    fs.remove("/rec/gone.mov");
    testing::internal::CaptureStderr();
    w.RunCycle();
    w.Close();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.Failure(), WriterFailure::WriteError);
    EXPECT_NE(logged.find("the recording file /rec/gone.mov was deleted"), std::string::npos) << logged;
    EXPECT_EQ(w.FileFrames(), 0u);
}

TEST_F(WriterCycleTest, MovieCycle) {
    auto& w = Make();
    const auto format = MovieFormat(4, 2, 25.0);
    EXPECT_EQ(w.OpenMovie(nullptr, u"/rec/m.mov", STREAM_YUV422, 0), 0);
    EXPECT_EQ(w.OpenMovie(&format, u"/rec/m.mov", STREAM_DV, 0), 0);
    ASSERT_EQ(w.OpenMovie(&format, u"/rec/m.mov", STREAM_YUV422, 0), 1);
    EXPECT_TRUE(w.IsMovie());
    EXPECT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 0) << "a movie is open";
    const std::vector<uint8_t> video(2 * 16, 0x80);  // two 4 x 2 frames
    const std::vector<uint8_t> audio(40, 0x01);      // ten stereo sample frames
    for (int64_t id = 0; id < 2; ++id) {
        ASSERT_EQ(w.QueueVideo(32, id, video.data()), 1);
        ASSERT_EQ(w.QueueAudio(40, id, audio.data()), 1);
        ASSERT_EQ(w.QueueAudio(40, id, audio.data()), 1);  // a second audio chunk for the same poll
    }
    w.Announce(0);
    w.RunCycle();
    EXPECT_EQ(w.VideoFrames(), 2u);
    EXPECT_EQ(w.LastWrittenAudioId(), 0);
    EXPECT_EQ(w.LargestCount(), 10u);
    EXPECT_EQ(Be32(fs.read("/rec/m.mov", 40, 4), 0), 8u + 32u + 40u);
    EXPECT_TRUE(WalkAtoms(fs.contents("/rec/m.mov.mbf")).ok);
    w.RunCycle();  // chunk 1 not announced yet
    EXPECT_EQ(w.VideoFrames(), 2u);
    w.Announce(1);
    w.RunCycle();
    EXPECT_EQ(w.VideoFrames(), 4u);
    EXPECT_EQ(w.LargestCount(), 20u);
    EXPECT_EQ(w.BytesWritten(), 64u + 80u);
    w.Close();  // the two audio chunks left are written too
    EXPECT_FALSE(fs.exists("/rec/m.mov.mbf"));
    const auto file = fs.contents("/rec/m.mov");
    const auto tree = WalkAtoms(file);
    ASSERT_TRUE(tree.ok) << tree.error;
    EXPECT_EQ(tree.find("mdat")->size, 8u + 64u + 160u);
    EXPECT_EQ(TableWords(file, tree.find("moov/trak#1/mdia/minf/stbl/stco")).size(), 4u);
    EXPECT_EQ(w.LastWrittenAudioId(), 1);
}

}  // namespace
}  // namespace capture::test
