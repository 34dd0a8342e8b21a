// The stream parser base on an elementary MPEG audio stream: its one track, its duration, and
// payload chunks that report what was read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FfmpegLavfiRecording.h"
#include "MemoryStreamReader.h"
#include "StreamParser.h"

using namespace UMC;

namespace {
// Records `seconds` of MPEG audio with no picture through the ffmpeg lavfi helper into a temporary
// .mp2 file, reads the file whole and removes it. A failed recording yields an empty vector, which
// the test rejects before parsing.
std::vector<uint8_t> MakeMp2(double seconds) {
    const std::string path = ::testing::TempDir() + "demux_elementary.mp2";
    testsupport::FfmpegLavfiRecording r;
    r.picture = r.videoCodec = "";
    r.seconds = std::to_string(seconds);
    r.audioBitrate = "192k";
    r.format = "mp2";
    if (testsupport::makeFfmpegLavfiRecording(r, path) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

StreamParserParams Params(DataReader& reader, int32_t systemType) {
    StreamParserParams params;
    params.m_pDataReader = &reader;
    params.m_SystemType = systemType;
    return params;
}
}  // namespace

TEST(StreamParserTest, ElementaryMpegAudioTrackDurationAndChunks) {
    const std::vector<uint8_t> bytes = MakeMp2(2.0);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.size() % 576, 0u);  // 192 kbit/s at 48 kHz: 576-byte frames without padding
    MemoryStreamReader reader(bytes);
    StreamParser parser;
    StreamParserParams params = Params(reader, SYSTEM_MPEG1_AUDIO);
    ASSERT_EQ(parser.Init(&params), UMC_OK);
    // A second Init on a parser that is already initialised is refused.
    EXPECT_EQ(parser.Init(&params), UMC_ERR_FAILED);  // already initialised

    std::vector<uint8_t> read;
    MediaData data(StreamParser::kElementaryChunk);
    uint32_t track = 99;
    Status status = UMC_OK;
    // Reads until the status is anything but UMC_OK. Every chunk must name track 0, and the chunks
    // joined must equal the input byte for byte.
    while ((status = parser.GetNextData(&data, &track)) == UMC_OK) {
        EXPECT_EQ(track, 0u);
        read.insert(read.end(), data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize());
    }
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(parser.GetNextData(&data, &track), UMC_ERR_END_OF_STREAM);  // latched
    EXPECT_TRUE(read == bytes);
    ASSERT_EQ(parser.GetNumberOfTracks(), 1u);
    const Mpeg2TrackInfo* info = parser.GetTrackInfo(0);
    EXPECT_EQ(info->m_Type, MPEG2_TRACK_MPEGA);
    // Each 576-byte frame holds 1152 samples at 48 kHz, which is 24 ms. For example, 576000 bytes
    // are 1000 frames, 1152000 samples, 24 s.
    const double expected = double(bytes.size() / 576) * 1152 / 48000;
    EXPECT_DOUBLE_EQ(parser.GetDuration(), expected);
    EXPECT_DOUBLE_EQ(std::get<AudioStreamInfo>(info->m_StreamInfo).Duration, expected);
    // Close succeeds once; the second call finds the parser no longer initialised.
    EXPECT_EQ(parser.Close(), UMC_OK);
    EXPECT_EQ(parser.Close(), UMC_ERR_NOT_INITIALIZED);
}

// Free-format headers (bit-rate index 0) give no frame length: the walk finds no frame instead of
// looping on them.
TEST(StreamParserTest, FreeFormatAudioHasNoDuration) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4000; ++i) bytes.insert(bytes.end(), {0xFF, 0xFD, 0x04, 0x00});
    MemoryStreamReader reader(bytes);
    StreamParser parser;
    StreamParserParams params = Params(reader, SYSTEM_MPEG1_AUDIO);
    ASSERT_EQ(parser.Init(&params), UMC_OK);
    MediaData data(StreamParser::kElementaryChunk);
    uint32_t track = 0;
    // Data is still handed out even though no frame length can be found, while the duration stays
    // -1, unknown.
    EXPECT_EQ(parser.CheckNextData(&data, &track), UMC_OK);
    EXPECT_EQ(parser.GetDuration(), -1.0);
}

// Before Init, the calls that need a reader report not initialised, the track count is 0 and the
// duration is -1.
TEST(StreamParserTest, CallsBeforeInitAndNullArguments) {
    StreamParser parser;
    MediaData data(16);
    uint32_t track = 0;
    EXPECT_EQ(parser.GetNextData(&data, &track), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(parser.MoveToNextHeader(), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(parser.SetPosition(0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(parser.GetNumberOfTracks(), 0u);
    EXPECT_EQ(parser.GetDuration(), -1.0);
    StreamParserParams none;
    // Params without a reader fail Init and leave the parser uninitialised, so the Init below with
    // a reader still succeeds.
    EXPECT_EQ(parser.Init(&none), UMC_ERR_NULL_PTR);
    MemoryStreamReader reader({1, 2, 3});
    StreamParserParams params = Params(reader, SYSTEM_MPEG2_VIDEO);
    ASSERT_EQ(parser.Init(&params), UMC_OK);
    // Null data or a null track pointer is refused only once the parser is initialised.
    EXPECT_EQ(parser.GetNextData(nullptr, &track), UMC_ERR_NULL_PTR);
    EXPECT_EQ(parser.GetNextData(&data, nullptr), UMC_ERR_NULL_PTR);
}
