// Whole recordings through the engine on the fake device object: generated DV and HDV streams fed
// into the ring in uneven pieces are written byte for byte, an automatic-split recording splits
// where the recording date jumps, and a manual split cuts at the next frame or GOP start.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "EngineFixture.h"
#include "File.h"
#include "StreamFixtures.h"
#include "TsStreamGenerator.h"

namespace capture::test {
namespace {

constexpr size_t kPacket = 188;

std::vector<uint8_t> readFile(const std::u16string& path) {
    std::ifstream in(plat::toUtf8(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + to);
}

// Offsets of the packets that start a video PES holding a sequence header (a GOP start).
std::vector<size_t> gopStarts(const std::vector<uint8_t>& stream) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + kPacket <= stream.size(); at += kPacket) {
        const uint8_t* p = stream.data() + at;
        const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        if (pid != streamgen::TsPids::kVideo || !(p[1] & 0x40)) continue;
        for (size_t i = 4; i + 4 <= kPacket; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB3) {
                starts.push_back(at);
                break;
            }
    }
    return starts;
}

class EndToEndTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        device.setVideoSystem(1);
    }
    std::u16string at(const std::u16string& name) const { return folder.path16() + u"/" + name; }
    // Feeds bytes[from, to) and polls.
    void feedRange(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
        feedAndPoll(std::span(bytes).subspan(from, to - from));
    }
    // Feeds packets (no recording yet) until the stream is detected or `limit` is reached; returns
    // how far it fed.
    size_t previewUntilDetected(const std::vector<uint8_t>& stream, size_t limit) {
        size_t fed = 0;
        while (!engine->detected() && fed < limit) {
            const size_t to = std::min(limit, fed + 50 * kPacket);
            feedRange(stream, fed, to);
            fed = to;
        }
        return fed;
    }
    // Feeds the stream in pieces of the given sizes (the last piece takes the rest).
    void feedInPieces(const std::vector<uint8_t>& bytes, size_t from, std::initializer_list<size_t> pieces) {
        for (size_t piece : pieces) {
            const size_t to = std::min(bytes.size(), from + piece);
            feedRange(bytes, from, to);
            from = to;
        }
        if (from < bytes.size()) feedRange(bytes, from, bytes.size());
    }

    TempFolder folder;
};

TEST_F(EndToEndTest, DvStreamIsRecordedByteForByte) {
    const struct {
        int system;
        streamgen::DvSystem generated;
        uint32_t frame;
    } rows[] = {{1, streamgen::DvSystem::System625_50, kDv625Frame},
                {0, streamgen::DvSystem::System525_60, kDv525Frame}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        device.setVideoSystem(row.system);
        open(STREAM_DV);
        streamgen::DvStreamOptions options;
        options.system = row.generated;
        const std::vector<uint8_t> stream = dvStream(40, options);
        const std::u16string path = at(row.system == 1 ? u"pal.dv" : u"ntsc.dv");
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
        feedInPieces(stream, 0, {row.frame * 5 / 2, row.frame * 15 / 2 + 80, row.frame * 13 - 80});
        EXPECT_EQ(engine->framesRecorded(), 40);
        ASSERT_EQ(engine->SaveEnd(), 1);
        EXPECT_TRUE(readFile(path) == stream);
        EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
        engine->End();
    }
}

TEST_F(EndToEndTest, HdvStreamIsRecordedByteForByte) {
    open(STREAM_MPEG2TS);
    const std::vector<uint8_t> stream = hdvStream(3);
    ASSERT_FALSE(stream.empty());
    // Preview first; the recording starts once the stream is known.
    const size_t fed = previewUntilDetected(stream, stream.size());
    ASSERT_TRUE(engine->detected());
    const std::u16string path = at(u"hdv.m2t");
    ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
    feedInPieces(stream, fed, {333 * kPacket + 100, 777 * kPacket});
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(readFile(path) == slice(stream, fed, stream.size()));
    EXPECT_TRUE(posted(CAPN_FORMAT, 0));  // HDV 1080/60i
}

TEST_F(EndToEndTest, AutomaticSplitAtARecordingDateJumpGivesTheTwoTakes) {
    open(STREAM_DV);
    streamgen::DvStreamOptions options;
    options.takeFrames = 12;  // the second take was recorded an hour later
    const std::vector<uint8_t> stream = dvStream(24, options);
    ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 1), 1);
    feedInPieces(stream, 0, {7 * kDv625Frame, 7 * kDv625Frame, 7 * kDv625Frame});
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(readFile(at(u"tape0001.dv")) == slice(stream, 0, 12 * kDv625Frame));
    EXPECT_TRUE(readFile(at(u"tape0002.dv")) == slice(stream, 12 * kDv625Frame, stream.size()));
    EXPECT_FALSE(plat::fileExists(plat::toUtf8(at(u"tape0003.dv"))));
    const auto sent = texts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(uint64_t(CAPN_FILE_OPENED), at(u"tape0001.dv")));
    EXPECT_EQ(sent[1], std::make_pair(uint64_t(CAPN_SPLIT_FILE_OPENED), at(u"tape0002.dv")));
}

// Takes of three frames fed in one piece, to a folder: the recording and both split files are
// named by the same second, so the two splits get the same free name before either file exists.
// The second takes the next free name, and every take lands in its own file.
TEST_F(EndToEndTest, AutomaticSplitNamesOfTheSameSecondEachGetAFile) {
    open(STREAM_DV);
    streamgen::DvStreamOptions options;
    options.takeFrames = 3;
    const std::vector<uint8_t> stream = dvStream(9, options);
    ASSERT_EQ(engine->AutoSplitSaveStart((folder.path16() + u"/").c_str(), nullptr, 0), 1);
    feedRange(stream, 0, stream.size());
    ASSERT_EQ(engine->SaveEnd(), 1);
    const std::u16string stamp = engine->FormatTimestamp(clock.wallSeconds());
    EXPECT_TRUE(readFile(at(stamp + u".dv")) == slice(stream, 0, 3 * kDv625Frame));
    EXPECT_TRUE(readFile(at(stamp + u"_00.dv")) == slice(stream, 3 * kDv625Frame, 6 * kDv625Frame));
    EXPECT_TRUE(readFile(at(stamp + u"_01.dv")) == slice(stream, 6 * kDv625Frame, 9 * kDv625Frame));
    EXPECT_FALSE(posted(CAPN_RECORDING_STOPPED, STOP_STREAM_ERROR));
    EXPECT_TRUE(posted(CAPN_FRAMES_RECORDED, 9));
}

TEST_F(EndToEndTest, AutomaticSplitOfHdvAtTheGopWhoseDateJumps) {
    open(STREAM_MPEG2TS);
    streamgen::TsJump jump;
    jump.gop = 2;
    jump.recDateTime = streamgen::DvDateTime{2024, 5, 17, 11, 30, 0};
    const std::vector<uint8_t> stream = hdvStream(4, {jump});
    const std::vector<size_t> gops = gopStarts(stream);
    ASSERT_GE(gops.size(), 4u);
    const size_t fed = previewUntilDetected(stream, gops[1]);
    ASSERT_TRUE(engine->detected());
    ASSERT_EQ(engine->AutoSplitSaveStart(at(u"tape").c_str(), nullptr, 1), 1);
    feedInPieces(stream, fed, {200 * kPacket, 300 * kPacket, 250 * kPacket});
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(readFile(at(u"tape0001.m2t")) == slice(stream, fed, gops[2]));
    EXPECT_TRUE(readFile(at(u"tape0002.m2t")) == slice(stream, gops[2], stream.size()));
}

TEST_F(EndToEndTest, ManualSplitCutsDvAtTheNextFrameStart) {
    open(STREAM_DV);
    const std::vector<uint8_t> stream = dvStream(12);
    ASSERT_EQ(engine->SaveStart(at(u"take.dv").c_str(), nullptr, nullptr, 0), 1);
    feedRange(stream, 0, 5 * kDv625Frame + kDv625Frame / 2);  // five frames go, a half waits
    ASSERT_EQ(engine->ManualSplit(at(u"cut").c_str(), u"unused"), 1);
    feedRange(stream, 5 * kDv625Frame + kDv625Frame / 2, stream.size());
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(readFile(at(u"take.dv")) == slice(stream, 0, 5 * kDv625Frame));
    EXPECT_TRUE(readFile(at(u"cut0000.dv")) == slice(stream, 5 * kDv625Frame, stream.size()));
}

TEST_F(EndToEndTest, ManualSplitCutsHdvAtTheNextGopStart) {
    open(STREAM_MPEG2TS);
    const std::vector<uint8_t> stream = hdvStream(4);
    const std::vector<size_t> gops = gopStarts(stream);
    ASSERT_GE(gops.size(), 4u);
    const size_t fed = previewUntilDetected(stream, gops[1]);
    ASSERT_TRUE(engine->detected());
    ASSERT_EQ(engine->SaveStart(at(u"take.m2t").c_str(), nullptr, nullptr, 0), 1);
    feedRange(stream, fed, gops[1] + 10 * kPacket);  // into the second GOP
    ASSERT_EQ(engine->ManualSplit(at(u"cut").c_str(), nullptr), 1);
    // The next piece starts inside the second GOP: the cut waits for the third GOP's start.
    feedRange(stream, gops[1] + 10 * kPacket, stream.size());
    ASSERT_EQ(engine->SaveEnd(), 1);
    EXPECT_TRUE(readFile(at(u"take.m2t")) == slice(stream, fed, gops[2]));
    EXPECT_TRUE(readFile(at(u"cut0000.m2t")) == slice(stream, gops[2], stream.size()));
}

}  // namespace
}  // namespace capture::test
