// The raw splitters read on the caller's thread: no reading thread, every frame delivered in
// order as the caller takes samples, a pushed stream read as far as it has come, the end of a
// file ending both tracks.
#include <gtest/gtest.h>

#include "ByteVectorReader.h"
#include "DvFixture.h"
#include "RawDVSplitter.h"
#include "SplitterTestSupport.h"

namespace UMC {
namespace {

using CallerRead = RawSplitter::CallerRead;

class RawSplitterOnCaller : public ::testing::Test {
protected:
    Status InitOn(ByteVectorReader& reader, bool live) {
        m_params.m_pDataReader = &reader;
        m_splitter.SetReadingOnCaller(true);
        return m_splitter.Init(&m_params, nullptr, live);
    }
    // Every video sample with content the buffers hold now, in order.
    std::vector<std::vector<uint8_t>> TakeFrames() {
        std::vector<std::vector<uint8_t>> frames;
        MediaData data;
        while (m_splitter.GetNextData(&data, RawSplitter::kVideoTrack) == UMC_OK) {
            if (data.GetDataSize() > 0) frames.push_back(test::BytesOf(data));
        }
        while (m_splitter.GetNextData(&data, RawSplitter::kAudioTrack) == UMC_OK) {}
        return frames;
    }

    // Rounds and takes until the reading stops for something else than full buffers: how it
    // stopped, and the frames taken on the way.
    CallerRead ReadAll(std::vector<std::vector<uint8_t>>& frames, int* passes = nullptr) {
        CallerRead read = CallerRead::Again;
        int pass = 0;
        for (; read == CallerRead::Again && pass < 100; ++pass) {
            read = m_splitter.ReadOnCaller(1000);
            for (auto& frame : TakeFrames()) frames.push_back(std::move(frame));
        }
        if (passes) *passes = pass;
        return read;
    }

    SplitterParams m_params;
    RawDVSplitter m_splitter;
};

TEST_F(RawSplitterOnCaller, FileFramesInOrderThenBothTracksEnd) {
    // More frames than a track's buffer holds: the reading stops at the full buffer and goes on
    // once the caller has taken the samples.
    constexpr int kFrames = static_cast<int>(RawSplitter::kCallerBufferSamples) + 5;
    const test::DvFixture dv = test::MakeDv(fmt::DvSystem::System625_50, kFrames);
    ByteVectorReader reader(dv.bytes, false);
    ASSERT_EQ(InitOn(reader, false), UMC_OK);

    std::vector<std::vector<uint8_t>> frames;
    int passes = 0;
    const CallerRead read = ReadAll(frames, &passes);
    EXPECT_EQ(read, CallerRead::Done);
    EXPECT_GE(passes, 2);
    ASSERT_EQ(frames.size(), size_t{kFrames});
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto at = dv.bytes.begin() + static_cast<ptrdiff_t>(i * dv.frameSize);
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), at)) << "frame " << i;
    }
    MediaData data;
    EXPECT_EQ(m_splitter.GetNextData(&data, RawSplitter::kVideoTrack), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(m_splitter.GetNextData(&data, RawSplitter::kAudioTrack), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(m_splitter.ReadOnCaller(1), CallerRead::Done);
    EXPECT_EQ(m_splitter.Close(), UMC_OK);
}

TEST_F(RawSplitterOnCaller, PushedStreamReadAsFarAsItCame) {
    const test::DvFixture dv = test::MakeDv(fmt::DvSystem::System525_60, 8);
    const std::span<const uint8_t> all(dv.bytes);
    ByteVectorReader reader(std::vector<uint8_t>(all.begin(), all.begin() + 4 * dv.frameSize), true);
    ASSERT_EQ(InitOn(reader, true), UMC_OK);

    // The last frame so far waits for the next one's header: a round then finds nothing to take.
    std::vector<std::vector<uint8_t>> frames;
    EXPECT_EQ(ReadAll(frames), CallerRead::Idle);
    EXPECT_GE(frames.size(), 3u);
    EXPECT_LT(frames.size(), 8u);
    reader.Push(all.subspan(4 * dv.frameSize));
    EXPECT_EQ(ReadAll(frames), CallerRead::Idle);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_TRUE(std::equal(frames[7].begin(), frames[7].end(), all.begin() + 7 * dv.frameSize));
    // Closed while reading: the work buffers go with the splitter, which can be set up again.
    EXPECT_EQ(m_splitter.Close(), UMC_OK);
    ByteVectorReader again(dv.bytes, false);
    EXPECT_EQ(InitOn(again, false), UMC_OK);
}

}  // namespace
}  // namespace UMC
