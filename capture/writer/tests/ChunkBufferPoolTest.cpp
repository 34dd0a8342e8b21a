// The chunk buffer pool: reuse of given buffers, its bound, and the buffers the writer gives back.
#include <gtest/gtest.h>

#include <thread>

#include "ChunkBufferPool.h"
#include "Watchdog.h"
#include "WriterFixture.h"

namespace capture::test {
namespace {

TEST(ChunkBufferPoolTest, TakeReusesTheBestFittingBufferAndKeepsOnlyUpToItsBound) {
    ChunkBufferPool pool(3);
    EXPECT_EQ(pool.take(100).size(), 100u) << "an empty pool allocates";

    std::vector<uint8_t> small(10), middle(1000), large(5000), extra(20);
    const uint8_t* smallStorage = small.data();
    const uint8_t* middleStorage = middle.data();
    const uint8_t* largeStorage = large.data();
    pool.give(std::move(large));
    pool.give(std::move(small));
    pool.give(std::move(middle));
    pool.give(std::move(extra));        // past the bound: freed
    pool.give(std::vector<uint8_t>());  // no storage: nothing to keep
    EXPECT_EQ(pool.kept(), 3u);

    const struct {
        size_t size;
        const uint8_t* storage;
    } takes[] = {
        {8, smallStorage},     // the smallest that holds it, not the video-sized ones
        {4000, largeStorage},  // only the large one holds it
        {900, middleStorage},  // the one left
    };
    for (const auto& t : takes) {
        const auto taken = pool.take(t.size);
        EXPECT_EQ(taken.size(), t.size);
        EXPECT_EQ(taken.data(), t.storage) << t.size;
    }
    EXPECT_EQ(pool.kept(), 0u);

    // None holds the size: the largest grows, the small one stays for small chunks.
    std::vector<uint8_t> tiny(10), bigger(20);
    const uint8_t* tinyStorage = tiny.data();
    pool.give(std::move(tiny));
    pool.give(std::move(bigger));
    EXPECT_EQ(pool.take(100).size(), 100u);
    EXPECT_EQ(pool.take(5).data(), tinyStorage);
}

TEST(ChunkBufferPoolTest, TakeEmptyHandsOutTheChosenBufferWithNothingInIt) {
    ChunkBufferPool pool;
    EXPECT_EQ(pool.takeEmpty(100).capacity(), 0u) << "an empty pool allocates nothing";
    std::vector<uint8_t> sound(10), video(5000);
    const uint8_t* videoStorage = video.data();
    pool.give(std::move(sound));
    pool.give(std::move(video));
    const auto taken = pool.takeEmpty(4000);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(taken.data(), videoStorage) << "the buffer that holds the size, as take chooses";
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
    auto shared = std::make_shared<ChunkBufferPool>();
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
