// The threaded demuxer's answers without a core (before Init, after a failed Init): no thread is
// ever started here.
#include <gtest/gtest.h>

#include "MemoryStreamReader.h"
#include "ThreadedDemuxer.h"

using namespace UMC;

namespace {

// Every call that needs a core refuses: most report not initialised, SetInvalidBreak fails, and
// UpdateRate and Tick are not implemented. GetInfo must leave `info` null.
void ExpectNoCore(ThreadedDemuxer& demuxer) {
    MediaData data;
    SplitterInfo* info = nullptr;
    double seconds = 1;
    EXPECT_EQ(demuxer.GetNextData(&data, 0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.CheckNextData(&data, 0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.GetInfo(&info), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.EnableTrack(0, 1), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.SetTimePosition(0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.GetTimePosition(seconds), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.SetRate(2), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.Run(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.Stop(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.Close(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(demuxer.SetInvalidBreak(1), UMC_ERR_FAILED);
    EXPECT_EQ(demuxer.UpdateRate(1.01), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(demuxer.Tick(0), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(info, nullptr);
}

TEST(ThreadedDemuxerTest, WithoutACoreEveryOperationRefuses) {
    ThreadedDemuxer demuxer;
    ExpectNoCore(demuxer);
    // `end` starts true, so the check proves that GetEndOfStream wrote false rather than leaving
    // the value alone.
    bool end = true;
    EXPECT_EQ(demuxer.GetEndOfStream(&end), UMC_OK);
    EXPECT_FALSE(end);
    EXPECT_EQ(demuxer.GetEndOfStream(nullptr), UMC_ERR_NULL_PTR);
}

TEST(ThreadedDemuxerTest, FailedInitLeavesNoCore) {
    MemoryStreamReader unknown(std::vector<uint8_t>(4096, 0xAA));
    struct Case {
        const char* name;
        uint32_t flags;
        DataReader* reader;
        Status status;
    };
    const Case cases[] = {
        {"no rules", 0, &unknown, UMC_ERR_INIT},
        {"no reader", 3, nullptr, UMC_ERR_NULL_PTR},
        {"no system layer in the bytes", 3, &unknown, UMC_ERR_INVALID_STREAM},
    };
    // Each case uses a fresh demuxer. After its Init fails with the case's status, the demuxer
    // must still refuse every operation as if it had never been initialised.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedDemuxer demuxer;
        SplitterParams params;
        params.m_lFlags = c.flags;
        params.m_pDataReader = c.reader;
        EXPECT_EQ(demuxer.Init(&params, nullptr, true), c.status);
        ExpectNoCore(demuxer);
    }
    ThreadedDemuxer demuxer;
    // Null params are refused before anything else is looked at.
    EXPECT_EQ(demuxer.Init(nullptr, nullptr, false), UMC_ERR_NULL_PTR);
}

}  // namespace
