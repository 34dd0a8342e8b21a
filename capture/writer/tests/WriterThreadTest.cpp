// The writer thread: it writes in order, drains the queues at close, sends split notifications
// that never stall the close, and stays alone after a failed split is reopened.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "AwaitState.h"
#include "Event.h"
#include "MessagePort.h"
#include "Watchdog.h"
#include "WriterFixture.h"

namespace capture::test {
namespace {

using namespace std::chrono_literals;
using testsupport::Watchdog;

int CountThreadsNamed(const std::string& name) {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string n;
        std::getline(comm, n);
        count += n == name;
    }
    closedir(dir);
    return count;
}

class WriterThreadTest : public WriterFixture {};

TEST_F(WriterThreadTest, WritesInOrderAndDrainsAtClose) {
    Watchdog dog(60s);
    auto& w = Make(Options(true));
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    std::vector<uint8_t> expected;
    for (int64_t id = 0; id < 6; ++id) {
        QueueVideo(id, 5000);
        if (id < 4) w.Announce(id);
        expected = Concat({expected, ChunkBytes(id, 5000)});
    }
    w.Close();
    EXPECT_EQ(fs.contents("/rec/a.dv"), expected);
    EXPECT_EQ(w.LastWrittenVideoId(), 5);
    EXPECT_EQ(CountThreadsNamed("writer"), 0);
}

// The split notification goes to a queued port owned by the closing thread: Close waits through
// WorkerThread::stop, which handles the send, so it cannot stall.
TEST_F(WriterThreadTest, SplitNotificationDuringCloseDoesNotStallIt) {
    Watchdog dog(60s);
    std::vector<std::u16string> texts;
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [&texts](const plat::Message& m) {
        if (m.message == WM_COPYDATA) {
            const auto* record = reinterpret_cast<const CopyDataRecord*>(m.lParam);
            texts.emplace_back(static_cast<const char16_t*>(record->lpData), record->cbData / 2 - 1);
        }
        return int64_t{1};
    });
    notifier.setWindow(port->handle(), WM_CAPTURE_STATUS);
    auto& w = Make(Options(true));
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    QueueVideo(0);
    QueueVideo(1);
    w.SetSplitPoint(u"/rec/b.dv", 1, 10);
    w.Close();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], u"/rec/b.dv");
    const auto c1 = ChunkBytes(1, 1000);
    EXPECT_EQ(fs.contents("/rec/a.dv"), Concat({ChunkBytes(0, 1000), Slice(c1, 0, 10)}));
    EXPECT_EQ(fs.contents("/rec/b.dv"), Slice(c1, 10, 1000));
    port->close();
}

struct SignallingHost : FakeHost {
    std::u16string BuildNextFileName() override {
        auto name = FakeHost::BuildNextFileName();
        called.set();
        return name;
    }
    plat::Event called;
};

TEST_F(WriterThreadTest, ReopenAfterFailedSplitKeepsOneThread) {
    Watchdog dog(60s);
    SignallingHost signalling;
    signalling.next = u"/rec/next.dv";
    fs.failOpen("/rec/b.dv");
    WriterThread w(notifier, signalling.names(), Options(true));
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    auto c0 = ChunkBytes(0, 1000), c1 = ChunkBytes(1, 1000);
    ASSERT_EQ(w.QueueVideo(1000, 0, c0.data()), 1);
    ASSERT_EQ(w.QueueVideo(1000, 1, c1.data()), 1);
    w.SetSplitPoint(u"/rec/b.dv", 1, 10);
    w.Announce(1);
    ASSERT_TRUE(signalling.called.wait(20000));
    // The writer marks the file closed together with the new name, just after it asked for the
    // name; it reads its clock once that write is over. The watchdog bounds this wait.
    clock.reads().waitUntil([&] { return !w.IsFileOpen(); });
    EXPECT_EQ(CountThreadsNamed("writer"), 1);
    ASSERT_EQ(w.OpenPlain(STREAM_DV, signalling.next), 1);
    EXPECT_EQ(CountThreadsNamed("writer"), 1);
    w.Close();
    EXPECT_EQ(fs.contents("/rec/a.dv"), Concat({c0, Slice(c1, 0, 10)}));
    EXPECT_EQ(fs.contents("/rec/next.dv"), Slice(c1, 10, 1000));
}

// A write that hangs past the bounded stop: Close returns, the thread is left with its own
// files, the failure shows, and the next recording starts on fresh state.
TEST_F(WriterThreadTest, HungWriteDoesNotHoldCloseOrTheNextRecording) {
    Watchdog dog(60s);
    // Shared with the hooks: the left-behind thread may still be inside them when the test ends.
    auto entered = std::make_shared<plat::Event>(), release = std::make_shared<plat::Event>(),
         left = std::make_shared<plat::Event>();
    // The left-behind thread outlives this test: its file layer lives to the end of the process
    // and it reads the system clock.
    static MemoryFileSystem hungFs;
    for (const char* stale : {"/rec/a.dv", "/rec/b.dv"}) hungFs.remove(stale);  // by an earlier repetition
    hungFs.setWriteHooks(
        [entered, release] {
            entered->set();
            release->wait(20000);
        },
        [left] { left->set(); });
    auto o = Options(true);
    o.fileSystem = &hungFs;
    o.clock = nullptr;
    o.stopBoundMs = 1000;
    auto& w = Make(o);
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    QueueVideo(0);
    w.Announce(0);
    ASSERT_TRUE(entered->wait(20000));
    w.Close();
    EXPECT_EQ(w.Failure(), WriterFailure::StopTimeout);
    EXPECT_FALSE(w.IsOpen());
    // The next recording's chunk is written before Close, so its stop only waits for an idle thread.
    auto written = std::make_shared<plat::Event>();
    hungFs.setWriteHooks(nullptr, [written] { written->set(); });
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/b.dv"), 1);
    EXPECT_EQ(w.Failure(), WriterFailure::None);
    QueueVideo(0);
    w.Announce(0);
    ASSERT_TRUE(written->wait(20000));
    hungFs.setWriteHooks(nullptr, nullptr);
    w.Close();
    EXPECT_EQ(hungFs.contents("/rec/b.dv"), ChunkBytes(0, 1000));
    release->set();
    ASSERT_TRUE(left->wait(20000));  // the left-behind thread is out of the file layer
}

// A stop that gives the thread up while it asks its owner for a free split name: Close returns
// only once that call is over and asks nothing more of the owner, which may then go.
TEST_F(WriterThreadTest, StopThatGivesTheThreadUpEndsItsCallsIntoTheOwner) {
    Watchdog dog(60s);
    // The left-behind thread may outlive this test and the process's static objects: what it uses
    // is shared, or never freed.
    static MemoryFileSystem& takenFs = *new MemoryFileSystem;
    for (const char* stale : {"/rec/a.dv", "/rec/b.dv", "/rec/b_00.dv"}) takenFs.remove(stale);
    ASSERT_TRUE(takenFs.open("/rec/b.dv", WriterFileSystem::Mode::Create));  // taken meanwhile
    struct Owner {
        plat::Event entered, release, left;
        std::atomic<bool> gone{false};
        std::atomic<int> callsAfterGone{0};
    };
    auto owner = std::make_shared<Owner>();
    auto o = Options(true);
    o.fileSystem = &takenFs;
    o.clock = nullptr;
    o.stopBoundMs = 200;
    o.freeNameFor = [owner](const std::u16string&) {
        owner->entered.set();
        owner->release.wait(20000);
        if (owner->gone.load()) ++owner->callsAfterGone;
        owner->left.set();
        return std::u16string(u"/rec/b_00.dv");
    };
    auto& w = Make(o);
    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    QueueVideo(0);
    w.SetSplitPoint(u"/rec/b.dv", 0, 10);
    w.Announce(0);
    ASSERT_TRUE(owner->entered.wait(20000));
    std::thread closing([&] {
        w.Close();
        owner->gone.store(true);  // as the recorder that owns the writer is destroyed
    });
    // A Close that does not wait for the call returns once its stop bound passed; this one cannot
    // return until the call ends, so the wait runs out (its result is not what the test judges).
    // The writer is not asked meanwhile: Close swaps its state.
    testsupport::AwaitState([&] { return owner->gone.load(); }, 1s);
    owner->release.set();
    closing.join();
    ASSERT_TRUE(owner->left.wait(20000));
    EXPECT_EQ(w.Failure(), WriterFailure::StopTimeout);
    EXPECT_EQ(owner->callsAfterGone.load(), 0) << "the thread was inside its owner after Close gave it up";
}

}  // namespace
}  // namespace capture::test
