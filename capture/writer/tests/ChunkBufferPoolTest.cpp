// The chunk buffer pool: reuse of given buffers, its bound, and the buffers the writer gives back.
#include <gtest/gtest.h>

#include <thread>

#include "ChunkBufferPool.h"
#include "Watchdog.h"
#include "WriterFixture.h"

namespace capture::test {
namespace {

TEST(ChunkBufferPoolTest, TakeReusesTheLargestGivenBufferAndKeepsOnlyUpToItsBound) {
    ChunkBufferPool pool(2);
    EXPECT_EQ(pool.take(100).size(), 100u) << "an empty pool allocates";

    std::vector<uint8_t> small(10), large(5000), extra(20);
    const uint8_t* largeStorage = large.data();
    pool.give(std::move(small));
    pool.give(std::move(large));
    pool.give(std::move(extra));  // past the bound: freed
    pool.give(std::vector<uint8_t>());  // no storage: nothing to keep
    EXPECT_EQ(pool.kept(), 2u);

    const auto taken = pool.take(4000);
    EXPECT_EQ(taken.size(), 4000u);
    EXPECT_EQ(taken.data(), largeStorage) << "the large buffer serves without a new allocation";
    EXPECT_EQ(pool.kept(), 1u);
}

TEST(ChunkBufferPoolTest, TakersAndGiversOnTwoThreads) {
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    ChunkBufferPool pool(4);
    std::thread giver([&] {
        for (int i = 0; i < 2000; ++i) pool.give(std::vector<uint8_t>(64));
    });
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(pool.take(32).size(), 32u);
    giver.join();
    EXPECT_LE(pool.kept(), 4u);
}

class WriterBufferTest : public WriterFixture {};

// Chunks are queued without a copy and come back to the pool once they reached the file; a
// refused chunk stays with the caller.
TEST_F(WriterBufferTest, MovedChunksReachTheFileAndReturnToThePool) {
    const auto shared = std::make_shared<ChunkBufferPool>();
    ChunkBufferPool& pool = *shared;
    auto o = Options();
    o.bufferPool = shared;
    o.maxQueuedChunks = 2;
    auto& w = Make(o);
    std::vector<uint8_t> moved = ChunkBytes(0, 1000);
    EXPECT_EQ(w.QueueVideo(0, std::move(moved)), 0) << "not open";
    EXPECT_EQ(moved.size(), 1000u) << "a refused buffer stays with the caller";

    ASSERT_EQ(w.OpenPlain(STREAM_DV, u"/rec/a.dv"), 1);
    const uint8_t* storage = moved.data();
    ASSERT_EQ(w.QueueVideo(0, std::move(moved)), 1);
    ASSERT_EQ(w.QueueVideo(1, ChunkBytes(1, 1000)), 1);
    w.Announce(1);
    w.RunCycle();
    EXPECT_EQ(pool.kept(), 1u);
    EXPECT_EQ(pool.take(1000).data(), storage) << "the queued buffer itself was written and given back";
    w.RunCycle();
    w.Close();
    EXPECT_EQ(fs.contents("/rec/a.dv"), Concat({ChunkBytes(0, 1000), ChunkBytes(1, 1000)}));
}

}  // namespace
}  // namespace capture::test
