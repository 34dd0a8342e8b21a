// The frame assemblers against libavcodec's own parsers: elementary streams made by ffmpeg at test
// time, fed in random chunk sizes through the bounded queue, give the same frames as the parser
// run over the whole stream at once, each with the time of the PES it began in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FrameConstructorKinds.h"
#include "Subprocess.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace UMC;

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

struct StreamCase {
    const char* name;
    const char* ffmpegArgs;  // input and encoder, before "-f <format> <file>"
    const char* format;
    AVCodecID codec;  // the oracle's parser
    std::function<std::unique_ptr<FrameConstructor>()> make;
    uint32_t trackType = 0;
    int32_t audioHint = 0;
};

const char* kVideoIn = "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -pix_fmt yuv420p";
const char* kAudioIn = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1";

std::string Concat(const char* a, const char* b) { return std::string(a) + " " + b; }

template <class T>
std::function<std::unique_ptr<FrameConstructor>()> Make() {
    return [] { return std::make_unique<T>(); };
}

const std::vector<StreamCase>& Cases() {
    static const std::vector<StreamCase> cases = {
        {"mpeg2video", "-c:v mpeg2video -g 12 -bf 2", "mpeg2video", AV_CODEC_ID_MPEG2VIDEO,
         Make<Mpeg2FrameConstructor>()},
        {"mpeg1video", "-c:v mpeg1video -g 6", "mpeg1video", AV_CODEC_ID_MPEG1VIDEO,
         Make<Mpeg2FrameConstructor>()},
        {"mpeg4", "-c:v mpeg4 -g 10 -bf 1", "m4v", AV_CODEC_ID_MPEG4, Make<Mpeg4FrameConstructor>()},
        {"h261", "-c:v h261", "h261", AV_CODEC_ID_H261, Make<H261FrameConstructor>()},
        {"h263", "-c:v h263", "h263", AV_CODEC_ID_H263, Make<H263FrameConstructor>()},
        {"h264", "-c:v libx264 -preset ultrafast -g 10", "h264", AV_CODEC_ID_H264,
         Make<H264FrameConstructor>()},
        {"mp2", "-c:a mp2 -b:a 128k", "mp2", AV_CODEC_ID_MP2, Make<BufferedAudioFrameConstructor>(),
         AudioFrameConstructor::kMpegAudioTrack},
        {"ac3", "-c:a ac3", "ac3", AV_CODEC_ID_AC3, Make<TimeStampedAudioFrameConstructor>(),
         AudioFrameConstructor::kAc3Track},
        {"adts", "-c:a aac", "adts", AV_CODEC_ID_AAC, Make<PureAudioFrameConstructor>(),
         AudioFrameConstructor::kAacTrack},
        {"latm", "-c:a aac", "latm", AV_CODEC_ID_AAC_LATM, Make<TimeStampedAudioFrameConstructor>(),
         AudioFrameConstructor::kAacTrack, AAC_MPEG4_STREAM},
    };
    return cases;
}

bool IsVideo(const StreamCase& c) { return c.trackType == 0; }

// The elementary stream, made once per run into the build tree.
Bytes MakeStream(const StreamCase& c) {
    const std::filesystem::path dir = MEDIAKIT_FIXTURE_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (std::string(c.name) + ".es");
    if (!std::filesystem::exists(file)) {
        const std::string tmp = file.string() + ".part" + std::to_string(::getpid());
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y " + Concat(IsVideo(c) ? kVideoIn : kAudioIn, c.ffmpegArgs) +
            " -f " + c.format + " '" + tmp + "' && mv '" + tmp + "' '" + file.string() + "' && echo made";
        EXPECT_EQ(testsupport::shellOutput(command, std::chrono::seconds(120)), "made\n") << command;
    }
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// libavcodec's parser over the whole stream in one buffer, then drained.
Frames OracleFrames(AVCodecID codec, const Bytes& stream) {
    AVCodecParserContext* parser = av_parser_init(codec);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    Frames frames;
    const uint8_t* data = stream.data();
    int left = int(stream.size());
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        int used =
            av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) frames.emplace_back(out, out + outSize);
        if (left == 0) break;
        data += used;
        left -= used;
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return frames;
}

struct Output {
    Frames frames;
    std::vector<double> times;
    std::vector<uint64_t> positions;
};

// A piece of input: its bytes, the PTS and byte position of the packet it comes from.
struct Piece {
    Bytes bytes;
    double pts = kTimeUnknown;
    uint64_t position = 0;
};

// Takes every complete frame out, as a player thread would (each one released by the next take).
void Drain(FrameConstructor& fc, Output& out) {
    SplMediaData frame;
    while (fc.LockOutputBuffer(&frame) == UMC_OK) {
        out.frames.emplace_back(frame.GetDataPointer(), frame.GetDataPointer() + frame.GetDataSize());
        out.times.push_back(frame.GetTime());
        out.positions.push_back(frame.GetAbsPos());
        frame.SetDataSize(0);
        ASSERT_EQ(fc.UnLockOutputBuffer(&frame), UMC_OK);
    }
}

// Feeds `pieces` (each with its PTS) and the end; the output is taken only when the assembler
// says it is full, so the bounded queue fills up again and again.
Output Feed(FrameConstructor& fc, const std::vector<Piece>& pieces) {
    Output out;
    for (const auto& [bytes, pts, position] : pieces) {
        SplMediaData in;
        Status s;
        while ((s = fc.LockInputBuffer(&in)) == UMC_ERR_NOT_ENOUGH_BUFFER) Drain(fc, out);
        EXPECT_EQ(s, UMC_OK);
        if (s != UMC_OK || in.GetBufferSize() < bytes.size()) return out;
        std::copy(bytes.begin(), bytes.end(), in.GetDataPointer());
        in.SetDataSize(bytes.size());
        in.SetTime(pts);
        in.SetAbsPos(position);
        in.m_uiFlags = FrameConstructor::kPesStartFlag;
        EXPECT_EQ(fc.UnLockInputBuffer(&in), UMC_OK);
    }
    EXPECT_EQ(fc.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    Drain(fc, out);
    MediaData frame;
    EXPECT_EQ(fc.LockOutputBuffer(&frame), UMC_ERR_END_OF_STREAM);
    return out;
}

std::unique_ptr<FrameConstructor> Start(const StreamCase& c, size_t bufferBytes) {
    auto fc = c.make();
    FrameConstructorParams p;
    p.m_prefInputBufferSize = bufferBytes;
    p.m_numberOfFrames = 10;
    p.m_uiTrackType = c.trackType;
    p.m_iAudioStreamType = c.audioHint;
    EXPECT_EQ(fc->Init(&p), UMC_OK);
    return fc;
}

class FrameConstructorStreams : public ::testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(FrameConstructorStreams, RandomChunksGiveTheParsersFrames) {
    const StreamCase& c = GetParam();
    const Bytes stream = MakeStream(c);
    ASSERT_GT(stream.size(), 1000u);
    const Frames expected = OracleFrames(c.codec, stream);
    ASSERT_GT(expected.size(), 10u);

    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> chunk(1, 700);
    std::vector<Piece> pieces;
    for (size_t at = 0; at < stream.size();) {
        size_t n = std::min(chunk(random), stream.size() - at);
        pieces.push_back({Bytes(stream.begin() + at, stream.begin() + at + n)});
        at += n;
    }
    auto fc = Start(c, 1 << 20);
    Output out = Feed(*fc, pieces);
    ASSERT_EQ(out.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out.frames[i], expected[i]) << "frame " << i;
    EXPECT_EQ(fc->GetDroppedFrames(), 0u);

    // After Reset the same assembler starts afresh.
    ASSERT_EQ(fc->Reset(), UMC_OK);
    EXPECT_EQ(Feed(*fc, pieces).frames.size(), expected.size());
}

// Each frame fed as its own PES packet with its own PTS and position comes out with them.
TEST_P(FrameConstructorStreams, EachFrameKeepsThePtsAndPositionOfItsPes) {
    const StreamCase& c = GetParam();
    const Frames expected = OracleFrames(c.codec, MakeStream(c));
    std::vector<Piece> pieces;
    for (size_t i = 0; i < expected.size(); ++i)
        pieces.push_back({expected[i], 0.04 * double(i + 1), 1000 * (i + 1)});
    auto fc = Start(c, 1 << 20);
    Output out = Feed(*fc, pieces);
    ASSERT_EQ(out.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(out.times[i], 0.04 * double(i + 1)) << "frame " << i;
        EXPECT_EQ(out.positions[i], 1000 * (i + 1)) << "frame " << i;
    }
}

// Sound frames whose header gives their length come out once their last byte is in, without
// waiting for the next frame: a pushed stream's last frame plays at once.
TEST(FrameConstructorSound, AFrameIsHandedOutOnceItsLastByteIsIn) {
    for (const StreamCase& c : Cases()) {
        if (c.codec != AV_CODEC_ID_MP2 && c.codec != AV_CODEC_ID_AC3) continue;
        SCOPED_TRACE(c.name);
        const Frames expected = OracleFrames(c.codec, MakeStream(c));
        ASSERT_GT(expected.size(), 3u);
        auto fc = Start(c, 1 << 20);
        Output out;
        for (size_t i = 0; i < 3; ++i) {
            // Each frame in two pieces, the second ending with its last byte.
            const size_t half = expected[i].size() / 2;
            for (const Bytes& piece : {Bytes(expected[i].begin(), expected[i].begin() + ptrdiff_t(half)),
                                       Bytes(expected[i].begin() + ptrdiff_t(half), expected[i].end())}) {
                SplMediaData in;
                ASSERT_EQ(fc->LockInputBuffer(&in), UMC_OK);
                std::copy(piece.begin(), piece.end(), in.GetDataPointer());
                in.SetDataSize(piece.size());
                in.m_uiFlags = FrameConstructor::kPesStartFlag;
                ASSERT_EQ(fc->UnLockInputBuffer(&in), UMC_OK);
            }
            Drain(*fc, out);
            ASSERT_EQ(out.frames.size(), i + 1);
            EXPECT_EQ(out.frames[i], expected[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FrameConstructor, FrameConstructorStreams, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

namespace {

// A PES piece for the pass-through assembler: `start` says whether it begins a PES packet;
// `beyondQueue` feeds it while frames wait for room in the queue.
Status FeedPes(FrameConstructor& fc, const Bytes& bytes, bool start, double pts, bool beyondQueue = false) {
    SplMediaData in;
    const Status locked = beyondQueue ? fc.LockInputBeyondQueue(&in) : fc.LockInputBuffer(&in);
    if (locked != UMC_OK) return locked;
    std::copy(bytes.begin(), bytes.end(), in.GetDataPointer());
    in.SetDataSize(bytes.size());
    in.SetTime(pts);
    in.SetDecodingTime(pts - 0.5);
    in.m_uiFlags = start ? FrameConstructor::kPesStartFlag : 0;
    return fc.UnLockInputBuffer(&in);
}

}  // namespace

TEST(FrameConstructorPes, WholePacketsPassWithTheirTimesAndOversizeOnesAreDropped) {
    PesFrameConstructor fc;
    FrameConstructorParams p;
    p.m_prefInputBufferSize = 100;  // 10 frames of 10 bytes: the largest frame is 110 bytes
    p.m_numberOfFrames = 10;
    ASSERT_EQ(fc.Init(&p), UMC_OK);
    ASSERT_EQ(FeedPes(fc, {1, 2}, true, 1.0), UMC_OK);
    ASSERT_EQ(FeedPes(fc, {3}, false, kTimeUnknown), UMC_OK);
    EXPECT_FALSE(fc.HasCompleteFrame());  // the packet may go on
    ASSERT_EQ(FeedPes(fc, Bytes(60, 4), true, 2.0), UMC_OK);
    EXPECT_TRUE(fc.HasCompleteFrame());
    EXPECT_EQ(FeedPes(fc, Bytes(60, 5), false, kTimeUnknown), UMC_ERR_INVALID_STREAM);  // 120 > 110
    EXPECT_EQ(FeedPes(fc, {5}, false, kTimeUnknown), UMC_ERR_INVALID_STREAM);           // rest of that packet
    ASSERT_EQ(FeedPes(fc, {6}, true, 3.0), UMC_OK);
    ASSERT_EQ(fc.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);

    MediaData out;
    ASSERT_EQ(fc.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(Bytes(out.GetDataPointer(), out.GetDataPointer() + out.GetDataSize()), (Bytes{1, 2, 3}));
    EXPECT_EQ(out.GetTime(), 1.0);
    EXPECT_EQ(out.GetDecodingTime(), 0.5);
    EXPECT_TRUE(fc.HasCompleteFrame());  // {6} waits behind the locked frame
    out.SetDataSize(0);
    ASSERT_EQ(fc.UnLockOutputBuffer(&out), UMC_OK);
    ASSERT_EQ(fc.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 1u);
    EXPECT_EQ(out.GetTime(), 3.0);
    EXPECT_FALSE(fc.HasCompleteFrame());
    out.SetDataSize(0);
    ASSERT_EQ(fc.UnLockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(fc.LockOutputBuffer(&out), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(fc.GetDroppedFrames(), 1u);
}

// The feeder learns of each frame it completed once, in order, whatever the output side holds; a
// dropped frame is never described.
TEST(FrameConstructorPes, AssembledFramesAreDescribedOnceToTheFeeder) {
    PesFrameConstructor fc;
    FrameConstructorParams p;
    p.m_prefInputBufferSize = 100;
    p.m_numberOfFrames = 10;
    ASSERT_EQ(fc.Init(&p), UMC_OK);
    FrameStamp stamp;
    size_t size = 0;
    ASSERT_EQ(FeedPes(fc, {1, 2}, true, 1.0), UMC_OK);
    ASSERT_EQ(FeedPes(fc, {3}, false, kTimeUnknown), UMC_OK);
    EXPECT_FALSE(fc.TakeAssembledFrame(stamp, size));
    ASSERT_EQ(FeedPes(fc, Bytes(4, 4), true, 2.0), UMC_OK);
    ASSERT_TRUE(fc.TakeAssembledFrame(stamp, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(stamp.pts, 1.0);
    EXPECT_FALSE(fc.TakeAssembledFrame(stamp, size));

    MediaData out;
    ASSERT_EQ(fc.LockOutputBuffer(&out), UMC_OK);  // a player holds {1, 2, 3}
    ASSERT_EQ(FeedPes(fc, Bytes(120, 5), true, 3.0),
              UMC_ERR_INVALID_STREAM);  // completes {4...}, drops itself
    ASSERT_EQ(FeedPes(fc, {6}, true, 4.0), UMC_OK);
    ASSERT_EQ(fc.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    ASSERT_TRUE(fc.TakeAssembledFrame(stamp, size));
    EXPECT_EQ(stamp.pts, 2.0);
    ASSERT_TRUE(fc.TakeAssembledFrame(stamp, size));
    EXPECT_EQ(stamp.pts, 4.0);
    EXPECT_FALSE(fc.TakeAssembledFrame(stamp, size));
    // The player's lock is untouched: releasing it moves the queue on.
    out.SetDataSize(0);
    ASSERT_EQ(fc.UnLockOutputBuffer(&out), UMC_OK);
    ASSERT_EQ(fc.LockOutputBuffer(&out), UMC_OK);
    EXPECT_EQ(out.GetTime(), 2.0);
}

// A full queue refuses input, but may be fed beyond its slots while all it holds stays within its
// buffer's bytes; every frame then comes out whole and in order.
TEST(FrameConstructorPes, InputBeyondAFullQueueIsBoundedByTheBuffer) {
    PesFrameConstructor fc;
    FrameConstructorParams p;
    p.m_prefInputBufferSize = 1000;
    p.m_numberOfFrames = 2;
    p.m_inputRoom = 100;
    ASSERT_EQ(fc.Init(&p), UMC_OK);
    const auto packet = [](int n) { return Bytes(100, uint8_t(n)); };
    int fed = 0;
    // Each packet completes the one before: two fill the slots, the third waits for room.
    for (; fed < 4; ++fed) ASSERT_EQ(FeedPes(fc, packet(fed), true, fed), UMC_OK);
    EXPECT_EQ(FeedPes(fc, packet(fed), true, fed), UMC_ERR_NOT_ENOUGH_BUFFER);
    while (FeedPes(fc, packet(fed), true, fed, true) == UMC_OK) ++fed;
    // Ten complete frames (1000 bytes) leave no room for another 100-byte input.
    EXPECT_EQ(fc.GetQueuedFrames(), 10u);
    EXPECT_EQ(fc.GetQueuedBytes(), 1000u);
    EXPECT_EQ(fed, 11);
    ASSERT_EQ(fc.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);

    MediaData out;
    for (int n = 0; n < fed; ++n) {
        ASSERT_EQ(fc.LockOutputBuffer(&out), UMC_OK) << n;
        EXPECT_EQ(Bytes(out.GetDataPointer(), out.GetDataPointer() + out.GetDataSize()), packet(n));
        EXPECT_EQ(out.GetTime(), n);
        out.SetDataSize(0);
        ASSERT_EQ(fc.UnLockOutputBuffer(&out), UMC_OK);
    }
    EXPECT_EQ(fc.LockOutputBuffer(&out), UMC_ERR_END_OF_STREAM);
}

// Bytes in which no frame ever ends are dropped once they outgrow the buffer; a stream after them
// still comes out.
TEST(FrameConstructorParsed, UnframedBytesAreBoundedByTheBuffer) {
    const StreamCase& mp2 = Cases()[6];
    ASSERT_STREQ(mp2.name, "mp2");
    const Bytes stream = MakeStream(mp2);
    const Frames expected = OracleFrames(mp2.codec, stream);
    auto fc = Start(mp2, 64 * 1024);
    for (int i = 0; i < 8; ++i) {
        MediaData in;
        ASSERT_EQ(fc->LockInputBuffer(&in), UMC_OK);
        std::fill_n(in.GetDataPointer(), 100000, 0);
        in.SetDataSize(100000);
        fc->UnLockInputBuffer(&in);
    }
    EXPECT_GT(fc->GetDroppedFrames(), 0u);
    Output out = Feed(*fc, {{stream, 1.0}});
    EXPECT_GE(out.frames.size() + 1, expected.size());
    EXPECT_EQ(out.frames.back(), expected.back());
}
