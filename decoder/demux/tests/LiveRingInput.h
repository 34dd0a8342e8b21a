// The decoder's input ring and the stream reader over it, as a live source for the parser and
// demuxer tests: the test pushes, the parser reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "StreamReader.h"

namespace demuxtest {

struct LiveRingInput {
    std::unique_ptr<UMC::StreamRingBuffer> ring;
    UMC::StreamRingSlot slot;
    UMC::StreamReader reader;

    // stopped: a shortfall comes back at once as UMC_LIVE_RETRY instead of a wait for more bytes.
    explicit LiveRingInput(size_t bytes, bool stopped)
        : ring(UMC::StreamRingBuffer::Create(bytes)), slot{ring.get()} {
        UMC::StreamReaderParams params;
        params.m_ppStreamRing = &slot;
        EXPECT_EQ(reader.Init(&params), UMC::UMC_OK);
        EXPECT_EQ(reader.SetRingMode(true), UMC::UMC_OK);
        if (stopped) reader.SetStop(true);
    }
};

}  // namespace demuxtest
