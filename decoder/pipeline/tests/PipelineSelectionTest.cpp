// The pipeline factories: each kind of every table gives its class, unknown kinds and failures
// leave the output pointer null with the kit status, and the video render factory's console lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ColorSpaceConversion.h"
#include "DXVideoRender.h"
#include "DataPointersCopy.h"
#include "DvFixture.h"
#include "FWVideoRender.h"
#include "File.h"
#include "LocalReaderContext.h"
#include "Log.h"
#include "MemoryPreviewSurface.h"
#include "MjpegEncoder.h"
#include "NullVideoRender.h"
#include "PackedPixelSplitter.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"
#include "PushedStream.h"
#include "RawDVSplitter.h"
#include "RawMjpegSplitter.h"
#include "TsStreamGenerator.h"
#include "UncompressedVideoDecoder.h"
#include "Utf16.h"
#include "VideoDecoders.h"
#include "Watchdog.h"
#include "Yuy2Picture.h"

namespace UMC {
namespace {

// The splitter flags used by most calls below; the unknown-container test passes 0 instead, and
// with 0 the transport stream demuxer refuses to start.
constexpr uint32_t kPlayerSplitterFlags = 3;

// One table row: a kind and the class it should yield. Both the decoder table and the render table
// use it.
struct KindCase {
    int32_t kind;
    const char* className;  // null: nothing is made
};

// Each coding type must yield a decoder of its listed class. MPEG-1 and MPEG-2 share one class, as
// do WMV and VC-1. Undefined and unlisted types yield null.
TEST(PipelineSelectionVideoDecoder, EachStreamTypeGivesItsDecoder) {
    const KindCase cases[] = {
        {MPEG1_VIDEO, "MPEG2VideoDecoder"},
        {MPEG2_VIDEO, "MPEG2VideoDecoder"},
        {MPEG4_VIDEO, "MPEG4VideoDecoder"},
        {H261_VIDEO, "H261VideoDecoder"},
        {H263_VIDEO, "H263VideoDecoder"},
        {H264_VIDEO, "H264VideoDecoder"},
        {DIGITAL_VIDEO_SD, "DVVideoDecoder"},
        {DIGITAL_VIDEO_50, "DV50VideoDecoder"},
        {DIGITAL_VIDEO_HD, "DV100VideoDecoder"},
        {WMV_VIDEO, "VC1VideoDecoder"},
        {VC1_VIDEO, "VC1VideoDecoder"},
        {MJPEG_VIDEO, "MJPEGVideoDecoder"},
        {AVS_VIDEO, "AVSVideoDecoder"},
        {UNCOMPRESSED_VIDEO, "UncompressedVideoDecoder"},
        {UNDEF_VIDEO, nullptr},
        {0x99, nullptr},
    };
    for (const KindCase& c : cases) {
        // The test owns each decoder the factory makes; unique_ptr frees it every iteration.
        std::unique_ptr<VideoDecoder> decoder(CreateVideoDecoder(c.kind));
        if (c.className) {
            // Checks for a decoder and for its class in one expression, so a null result fails the
            // check instead of crashing.
            EXPECT_TRUE(decoder && decoder->IsKindOf(c.className)) << c.kind;
        } else {
            EXPECT_EQ(decoder, nullptr) << c.kind;
        }
    }
}

// Shows that InitVideoDecoder deletes whatever decoder the pointer held and puts a DV decoder in
// its place. An unknown type afterwards must leave the pointer null rather than keep the DV
// decoder.
TEST(PipelineSelectionVideoDecoder, InitReplacesTheDecoderAndFailsCleanForAnUnknownType) {
    VideoStreamInfo info;
    info.CodingType = DIGITAL_VIDEO_SD;
    info.Width = 720;
    info.Height = 480;
    info.FrameRate = 29.97;
    std::unique_ptr<BaseCodec> post(CreatePostProcessing(RGB32));
    // From here InitVideoDecoder owns this decoder: the first call deletes it, so the test must
    // not free it.
    VideoDecoder* decoder = new MPEG2VideoDecoder();
    ASSERT_EQ(InitVideoDecoder(info, nullptr, 1, 0, 1, 4, post.get(), &decoder), UMC_OK);
    EXPECT_TRUE(KitCast<DVVideoDecoder>(decoder));

    info.CodingType = 0x99;
    // This call deletes the DV decoder made above before refusing the type, so the null result
    // leaves nothing to free.
    EXPECT_EQ(InitVideoDecoder(info, nullptr, 1, 0, 1, 4, post.get(), &decoder), UMC_ERR_UNSUPPORTED);
    EXPECT_EQ(decoder, nullptr);
}

// NONE selects DataPointersCopy and RGB32 the converter. The pass-through hands a YUY2 picture on
// with its width and format unchanged, and refuses input that is not a picture.
TEST(PipelineSelectionVideoDecoder, PostProcessingIsThePassThroughOnlyForFormatMinusOne) {
    std::unique_ptr<BaseCodec> pass(CreatePostProcessing(NONE));
    std::unique_ptr<BaseCodec> convert(CreatePostProcessing(RGB32));
    EXPECT_TRUE(KitCast<DataPointersCopy>(pass.get()));
    EXPECT_TRUE(KitCast<ColorSpaceConversion>(convert.get()));

    // A real, allocated picture, because the pass-through needs a VideoData as input.
    VideoData picture;
    ASSERT_EQ(picture.Init(16, 8, YUY2), UMC_OK);
    ASSERT_EQ(picture.Alloc(), UMC_OK);
    VideoData out;
    ASSERT_EQ(pass->GetFrame(&picture, &out, kMatrixBT601), UMC_OK);
    EXPECT_EQ(out.GetWidth(), 16);
    EXPECT_EQ(out.GetColorFormat(), YUY2);
    MediaData notAPicture;
    // A plain MediaData is not a VideoData, so the pass-through returns UMC_ERR_NULL_PTR.
    EXPECT_EQ(pass->GetFrame(&notAPicture, &out, kMatrixBT601), UMC_ERR_NULL_PTR);
}

// A packed YUV stream previews: its pictures reach the colour converter whole, short ones are refused.
TEST(PipelineSelectionVideoDecoder, UncompressedYuy2ReachesThePostProcessing) {
    // 8x4 pixels at two bytes each: rows of 16 bytes and samples of 64 bytes.
    constexpr int32_t kWidth = 8, kHeight = 4;
    VideoStreamInfo info;
    info.CodingType = UNCOMPRESSED_VIDEO;
    info.Width = kWidth;
    info.Height = kHeight;
    info.FrameRate = 25.0;
    // The pass-through is used as post-processing so the output stays YUY2 and the copied bytes
    // can be compared directly.
    std::unique_ptr<BaseCodec> post(CreatePostProcessing(NONE));
    VideoDecoder* decoder = nullptr;
    // The raw pointer is only filled on success; unique_ptr takes ownership right after.
    ASSERT_EQ(InitVideoDecoder(info, nullptr, 1, 0, 1, 4, post.get(), &decoder), UMC_OK);
    std::unique_ptr<VideoDecoder> owned(decoder);

    MediaData sample(kWidth * kHeight * 2);
    ASSERT_EQ(sample.SetDataSize(kWidth * kHeight * 2), UMC_OK);
    // Each byte holds its own index, so byte x of row y must read y*16+x in the output; 64 bytes
    // fit in uint8_t without wrapping.
    for (size_t i = 0; i < sample.GetDataSize(); ++i) sample.GetDataPointer()[i] = static_cast<uint8_t>(i);
    sample.SetTime(0.04);
    VideoData picture;
    // The decoder ignores its hint argument and passes BT.601 to the post-processing stage, so the
    // BT.709 given here has no effect.
    ASSERT_EQ(decoder->GetFrame(&sample, &picture, kMatrixBT709), UMC_OK);
    // A successful frame consumes the whole sample.
    EXPECT_EQ(sample.GetDataSize(), 0u);
    ASSERT_EQ(picture.GetColorFormat(), YUY2);
    EXPECT_EQ(picture.GetWidth(), kWidth);
    // The decoder copies the sample's time onto the output after post-processing, so 0.04 must
    // come through.
    EXPECT_DOUBLE_EQ(picture.GetTime(), 0.04);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth * 2; ++x)
            ASSERT_EQ(picture.GetPlanePointer(0)[y * picture.GetPlanePitch(0) + x], y * kWidth * 2 + x);

    // 10 bytes against the 64 a picture needs: the decoder returns UMC_ERR_FAILED, but the sample
    // is still consumed.
    MediaData shortSample(10);
    ASSERT_EQ(shortSample.SetDataSize(10), UMC_OK);
    EXPECT_EQ(decoder->GetFrame(&shortSample, &picture, kMatrixBT601), UMC_ERR_FAILED);
    EXPECT_EQ(shortSample.GetDataSize(), 0u);

    // A width of 0 passes the type check, but the picture cannot be initialised or allocated,
    // which gives UMC_ERR_INIT.
    info.Width = 0;
    EXPECT_EQ(InitVideoDecoder(info, nullptr, 1, 0, 1, 4, post.get(), &decoder), UMC_ERR_INIT);
    // InitVideoDecoder already deleted the decoder the pointer held, so the unique_ptr gives it up
    // without freeing it a second time.
    owned.release();
    EXPECT_EQ(decoder, nullptr);
}

// PCM and LPCM need no decoder, so they succeed with a null codec. Undefined and unlisted types
// give UMC_ERR_INVALID_STREAM, also with null. All MPEG audio layers of both versions share one
// decoder class.
TEST(PipelineSelectionAudio, EachStreamTypeGivesItsDecoderOrNone) {
    struct AudioCase {
        int32_t type;
        const char* className;
        Status status;
    };
    const AudioCase cases[] = {
        {PCM_AUDIO, nullptr, UMC_OK},
        {LPCM_AUDIO, nullptr, UMC_OK},
        {AC3_AUDIO, "AC3Decoder", UMC_OK},
        {MPEG1_AUDIO, "MP3Decoder", UMC_OK},
        {MPEG1_AUDIO_L1, "MP3Decoder", UMC_OK},
        {MPEG1_AUDIO_L2, "MP3Decoder", UMC_OK},
        {MPEG1_AUDIO_L3, "MP3Decoder", UMC_OK},
        {MPEG2_AUDIO, "MP3Decoder", UMC_OK},
        {MPEG2_AUDIO_L1, "MP3Decoder", UMC_OK},
        {MPEG2_AUDIO_L2, "MP3Decoder", UMC_OK},
        {MPEG2_AUDIO_L3, "MP3Decoder", UMC_OK},
        {AAC_AUDIO, "AACDecoder", UMC_OK},
        {AAC_MPEG4_STREAM, "AACDecoder", UMC_OK},
        {UNDEF_AUDIO, nullptr, UMC_ERR_INVALID_STREAM},
        {0x400, nullptr, UMC_ERR_INVALID_STREAM},
    };
    for (const AudioCase& c : cases) {
        BaseCodec* codec = new DataPointersCopy();  // whatever it held is replaced
        EXPECT_EQ(CreateAudioDecoder(c.type, &codec), c.status) << c.type;
        if (c.className) {
            EXPECT_TRUE(codec && codec->IsKindOf(c.className)) << c.type;
        } else {
            EXPECT_EQ(codec, nullptr) << c.type;
        }
        // Frees whatever codec the call left behind, including null.
        delete codec;
    }
}

// AAC in an MPEG-4 stream gets a SampleBuffer and the other coded types a LinearBuffer. The codec,
// its threaded wrapper and the buffer all come back, and the test frees all three.
TEST(PipelineSelectionAudio, PipelineBufferKindFollowsTheStreamType) {
    struct BufferCase {
        int32_t type;
        const char* bufferClass;
    };
    const BufferCase cases[] = {{AAC_MPEG4_STREAM, "SampleBuffer"},
                                {AAC_AUDIO, "LinearBuffer"},
                                {MPEG1_AUDIO_L2, "LinearBuffer"},
                                {AC3_AUDIO, "LinearBuffer"}};
    for (const BufferCase& c : cases) {
        AudioStreamInfo info;
        info.CodingType = c.type;
        info.Channels = 2;
        info.SamplesPerSec = 48000;
        info.BitsPerSample = 16;
        MediaData record(100);  // a small record still gives a packet's input size
        record.SetDataSize(100);
        BaseCodec* codec = nullptr;
        DualThreadedCodec* wrapper = nullptr;
        MediaBuffer* buffer = nullptr;
        EXPECT_EQ(InitAudioPipeline(info, &record, &codec, &wrapper, &buffer), UMC_OK) << c.type;
        EXPECT_TRUE(codec && wrapper && buffer && buffer->IsKindOf(c.bufferClass)) << c.type;
        delete wrapper;
        delete buffer;
        delete codec;
    }
}

// PCM succeeds but builds nothing, and an undefined type fails. Both leave all three outputs null,
// even with no codec record.
TEST(PipelineSelectionAudio, PcmAndUnknownTypesBuildNoPipeline) {
    for (const auto& [type, status] : {std::pair{PCM_AUDIO, UMC_OK}, {UNDEF_AUDIO, UMC_ERR_INVALID_STREAM}}) {
        AudioStreamInfo info;
        info.CodingType = type;
        BaseCodec* codec = nullptr;
        DualThreadedCodec* wrapper = nullptr;
        MediaBuffer* buffer = nullptr;
        EXPECT_EQ(InitAudioPipeline(info, nullptr, &codec, &wrapper, &buffer), status);
        EXPECT_TRUE(!codec && !wrapper && !buffer);
    }
}

// The decoder object's two rings and their slots.
struct Rings {
    // 4 MiB for the stream ring and 1 MiB for the PCM ring; a shift by 20 gives mebibytes.
    std::unique_ptr<StreamRingBuffer> stream = StreamRingBuffer::Create(4u << 20);
    std::unique_ptr<StreamRingBuffer> pcm = StreamRingBuffer::Create(1u << 20);
    // Each slot refers to its ring. Members are built in declaration order and destroyed in
    // reverse, so each ring exists before its slot and outlives it.
    StreamRingSlot streamSlot{stream.get()};
    StreamRingSlot pcmSlot{pcm.get()};
};

// Builds a file reader context whose name buffer holds the path's characters.
LocalReaderContext ContextFor(const std::string& path) {
    LocalReaderContext context;
    std::copy(path.begin(), path.end(), context.m_szFileName);
    return context;
}

// The stream kind gives a live StreamReader on the rings. A missing file and a context of the
// wrong class each fail with no reader, and a kind no branch handles succeeds without making one.
TEST(PipelineSelectionReader, KindsContextsAndFailures) {
    Rings rings;
    DataReader* reader = nullptr;
    ASSERT_EQ(CreateDataReader(&rings.streamSlot, &rings.pcmSlot, nullptr, STREAM_READER_KIND, &reader),
              UMC_OK);
    EXPECT_TRUE(KitCast<StreamReader>(reader));
    EXPECT_TRUE(reader->IsLive());

    // A missing file: the file reader's own failure, no reader.
    LocalReaderContext missing = ContextFor(::testing::TempDir() + "/no-such-file.dv");
    EXPECT_NE(CreateDataReader(nullptr, nullptr, &missing, 0, &reader), UMC_OK);
    EXPECT_EQ(reader, nullptr);

    // Any context but a local reader context is refused for a file.
    DataPointersCopy notAContext;
    EXPECT_EQ(CreateDataReader(nullptr, nullptr, &notAContext, FILE_READER_KIND, &reader), UMC_ERR_INIT);
    EXPECT_EQ(reader, nullptr);

    // A kind no branch makes returns UMC_OK with a null reader, so callers must check the pointer
    // as well as the status.
    EXPECT_EQ(CreateDataReader(&rings.streamSlot, nullptr, nullptr, 3, &reader), UMC_OK);
    EXPECT_EQ(reader, nullptr);
}

// Stream types with no splitter, including an out-of-range value, give UMC_ERR_UNSUPPORTED and a
// null splitter.
TEST(PipelineSelectionSplitter, TypesWithoutASplitterGiveUnsupported) {
    Rings rings;
    StreamReader reader;
    StreamReaderParams params;
    params.m_ppStreamRing = &rings.streamSlot;
    // The reader sits on the stream ring, so the check at the end can see whether any chunk was
    // put in.
    ASSERT_EQ(reader.Init(&params), UMC_OK);
    const uint8_t chunk[16] = {};
    for (int32_t type : std::initializer_list<int32_t>{UNDEF_STREAM, ASF_STREAM, FLV_STREAM, 0x40000000}) {
        Splitter* splitter = nullptr;
        EXPECT_EQ(CreateSplitter(type, &reader, kPlayerSplitterFlags, nullptr, chunk, sizeof chunk, nullptr,
                                 0, true, 0, 0, &splitter),
                  UMC_ERR_UNSUPPORTED)
            << type;
        EXPECT_EQ(splitter, nullptr);
    }
    EXPECT_EQ(reader.GetAvailable(), 0u);  // nothing was put for a type that cannot be built
}

TEST(PipelineSelectionSplitter, DvFromAFirstChunkAndNothingWithoutOne) {
    const test::DvFixture dv = test::MakeDv(fmt::DvSystem::System525_60, 4);
    Rings rings;
    DataReader* reader = nullptr;
    ASSERT_EQ(CreateDataReader(&rings.streamSlot, nullptr, nullptr, STREAM_READER_KIND, &reader), UMC_OK);
    std::unique_ptr<DataReader> owned(reader);

    Splitter* splitter = nullptr;
    // A null first chunk of length 0 gives UMC_ERR_ALLOC and no splitter.
    EXPECT_EQ(CreateSplitter(RAW_DV_STREAM, reader, kPlayerSplitterFlags, nullptr, nullptr, 0, nullptr, 0,
                             true, 0, 0, &splitter),
              UMC_ERR_ALLOC);
    EXPECT_EQ(splitter, nullptr);

    // Bytes the splitter finds no frame in: its Init failure, and no splitter.
    const std::vector<uint8_t> junk(2 * dv.frameSize, 0x5A);
    EXPECT_EQ(CreateSplitter(RAW_DV_STREAM, reader, kPlayerSplitterFlags, nullptr, junk.data(),
                             static_cast<int32_t>(junk.size()), nullptr, 0, true, 0, 0, &splitter),
              UMC_ERR_FAILED);
    EXPECT_EQ(splitter, nullptr);
    // Reset clears what the refused attempt left in the reader, so the next splitter sees only the
    // DV chunk.
    reader->Reset();

    ASSERT_EQ(CreateSplitter(RAW_DV_STREAM, reader, kPlayerSplitterFlags, nullptr, dv.bytes.data(),
                             static_cast<int32_t>(dv.bytes.size()), nullptr, 0, true, 0, 0, &splitter),
              UMC_OK);
    auto* dvSplitter = KitCast<RawDVSplitter>(splitter);
    ASSERT_TRUE(dvSplitter);
    // The frame size can only come from the first chunk, because nothing else has been put into
    // the reader.
    EXPECT_EQ(dvSplitter->FrameSize(), dv.frameSize);  // found in the chunk put first
    // Stop, then Close, then delete: the order these tests use for every splitter they build.
    splitter->Stop();
    splitter->Close();
    delete splitter;
}

// A short HDV 1080i stream with MPEG-2 video and MPEG audio from the stream generator.
std::vector<uint8_t> MakeTs(int gops = 1) {
    streamgen::TsStreamOptions options;
    options.preset = "1080i50";
    options.gops = gops;
    streamgen::TsStreamGenerator generator(options);
    std::vector<uint8_t> bytes = generator.generate();
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// The fixed MPEG transport stream packet size.
constexpr size_t kTsPacket = 188;

// Finds the selected video track and checks its size. If more than one video track were selected,
// the last one would be checked.
void ExpectSelectedVideoOf1440x1080(Splitter& splitter) {
    SplitterInfo* info = nullptr;
    ASSERT_EQ(splitter.GetInfo(&info), UMC_OK);
    const VideoStreamInfo* video = nullptr;
    for (uint32_t i = 0; i < info->m_nOfTracks; ++i)
        if (info->m_ppTrackInfo[i]->m_isSelected.load() && IsVideoTrack(info->m_ppTrackInfo[i]->m_Type))
            video = info->m_ppTrackInfo[i]->GetVideoInfo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Width, 1440);
    EXPECT_EQ(video->Height, 1080);
}

TEST(PipelineSelectionSplitter, TransportStreamFromAFirstChunkGivesTheDemuxerWithItsTracks) {
    const std::vector<uint8_t> ts = MakeTs();
    Rings rings;
    DataReader* reader = nullptr;
    ASSERT_EQ(CreateDataReader(&rings.streamSlot, nullptr, nullptr, STREAM_READER_KIND, &reader), UMC_OK);
    std::unique_ptr<DataReader> owned(reader);
    Splitter* splitter = nullptr;
    ASSERT_EQ(CreateSplitter(MPEG_SYSTEM_STREAM, reader, kPlayerSplitterFlags, nullptr, ts.data(),
                             static_cast<int32_t>(ts.size()), nullptr, 0, true, 0, 0, &splitter),
              UMC_OK);
    // Transport streams are handled by the threaded demuxer.
    ASSERT_TRUE(splitter && splitter->IsKindOf("ThreadedDemuxer"));
    SplitterInfo* info = nullptr;
    ASSERT_EQ(splitter->GetInfo(&info), UMC_OK);
    uint32_t selected = 0;
    for (uint32_t i = 0; i < info->m_nOfTracks; ++i)
        if (info->m_ppTrackInfo[i]->m_isSelected.load()) selected |= info->m_ppTrackInfo[i]->m_Type;
    EXPECT_TRUE(IsVideoTrack(selected) && IsAudioTrack(selected)) << std::hex << selected;
    splitter->SetInvalidBreak(1);
    EXPECT_EQ(splitter->Stop(), UMC_OK);
    delete splitter;
}

// A first chunk that ends inside the first picture builds nothing; its bytes stay for the next
// attempt, which then knows the picture size from the sequence header at the chunk's start.
TEST(PipelineSelectionSplitter, TransportStreamChunkWithoutAWholeFrameWaitsForTheNext) {
    // Limits the run to 60 seconds.
    testsupport::Watchdog watchdog{std::chrono::seconds(60)};
    const std::vector<uint8_t> ts = MakeTs();
    constexpr size_t kFirstChunk = 40 * kTsPacket;  // the sequence header and part of the I picture
    // At least four times the first chunk must exist, so the rest of the stream still holds whole
    // pictures after the cut.
    ASSERT_GT(ts.size(), 4 * kFirstChunk);
    Rings rings;
    // Returns the reader along with the status, so the reader stays alive as long as any splitter
    // built on it.
    auto attempt = [&](const uint8_t* chunk, size_t length, Splitter** splitter) {
        DataReader* reader = nullptr;
        EXPECT_EQ(CreateDataReader(&rings.streamSlot, nullptr, nullptr, STREAM_READER_KIND, &reader), UMC_OK);
        std::unique_ptr<DataReader> owned(reader);
        reader->SetRingMode(true);  // as the player has it
        const Status status = CreateSplitter(MPEG_SYSTEM_STREAM, reader, kPlayerSplitterFlags, nullptr, chunk,
                                             static_cast<int32_t>(length), nullptr, 0, true, 0, 0, splitter);
        return std::make_pair(status, std::move(owned));
    };
    Splitter* splitter = nullptr;
    EXPECT_EQ(attempt(ts.data(), kFirstChunk, &splitter).first, UMC_ERR_NOT_ENOUGH_DATA);
    ASSERT_EQ(splitter, nullptr);

    // Only the rest of the stream is passed; the first 40 packets come from the rings, where the
    // refused attempt left them.
    auto [status, reader] = attempt(ts.data() + kFirstChunk, ts.size() - kFirstChunk, &splitter);
    ASSERT_EQ(status, UMC_OK);
    std::unique_ptr<Splitter> owned(splitter);
    ExpectSelectedVideoOf1440x1080(*splitter);
    splitter->SetInvalidBreak(1);
    EXPECT_EQ(splitter->Stop(), UMC_OK);
}

// A camcorder's stream is caught mid-GOP: the first chunk (a whole pre-roll of several megabytes)
// begins with pictures that come before any sequence header. The video track is handed to the
// player with the picture size of the first sequence header, never without one.
TEST(PipelineSelectionSplitter, TransportStreamCaughtMidGopGivesTheVideoTrackItsSize) {
    testsupport::Watchdog watchdog{std::chrono::seconds(60)};
    // Three GOPs, so later GOPs still follow the cut.
    const std::vector<uint8_t> ts = MakeTs(3);
    // From the second picture's first packet on.
    size_t cut = 0;
    // Steps through 188-byte packets until the second video payload start. cut stays 0 if there is
    // none, and the assertion below catches that.
    for (size_t at = 0, pictures = 0; at + kTsPacket <= ts.size() && cut == 0; at += kTsPacket) {
        // Bit 0x40 of the second header byte is the payload unit start indicator.
        const bool payloadStart = ts[at + 1] & 0x40;
        // The 13-bit PID is the low 5 bits of byte 1 followed by all 8 bits of byte 2.
        const uint16_t pid = static_cast<uint16_t>((ts[at + 1] & 0x1F) << 8 | ts[at + 2]);
        // Each payload start on the video PID is counted as one picture; the second one marks the
        // cut.
        if (payloadStart && pid == streamgen::TsPids::kVideo && ++pictures == 2) cut = at;
    }
    ASSERT_GT(cut, 0u);
    Rings rings;
    DataReader* reader = nullptr;
    ASSERT_EQ(CreateDataReader(&rings.streamSlot, nullptr, nullptr, STREAM_READER_KIND, &reader), UMC_OK);
    std::unique_ptr<DataReader> ownedReader(reader);
    reader->SetRingMode(true);
    Splitter* splitter = nullptr;
    ASSERT_EQ(CreateSplitter(MPEG_SYSTEM_STREAM, reader, kPlayerSplitterFlags, nullptr, ts.data() + cut,
                             static_cast<int32_t>(ts.size() - cut), nullptr, 0, true, 0, 0, &splitter),
              UMC_OK);
    std::unique_ptr<Splitter> owned(splitter);
    ExpectSelectedVideoOf1440x1080(*splitter);
    splitter->SetInvalidBreak(1);
    EXPECT_EQ(splitter->Stop(), UMC_OK);
}

// Motion-JPEG chunks that do not yet fill the picture size search's window build nothing and are
// not refused: the search only looked, so they wait in the rings, sound too, and the attempt with
// the chunk that fills the window hands out the first picture and its sound.
TEST(PipelineSelectionSplitter, MotionJpegChunksBeforeTheSizeWindowWaitForTheNext) {
    testsupport::Watchdog watchdog{std::chrono::seconds(60)};
    streamgen::MjpegEncoder encoder(streamgen::MjpegOptions{320, 240, true, true, 2});
    const std::vector<uint8_t> picture = encoder.encode();
    ASSERT_FALSE(picture.empty()) << encoder.error();
    // Sound for the first attempt; it must wait in the secondary channel until a splitter is
    // built.
    std::vector<uint8_t> pcm(7680);
    // A varying pattern, so the sound handed out can be told apart from the all-zero sound of the
    // second attempt.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> window;
    // The picture is repeated until the bytes exceed the size search's window, so the second
    // attempt can fill it.
    while (window.size() <= SourceCursor::kWindowBytes)
        window.insert(window.end(), picture.begin(), picture.end());
    const size_t firstChunk = picture.size() + 10;  // the first picture and the start of the second

    Rings rings;
    StreamDescription description{1, 320, 240, 48000, 16, 2, 25.0};
    auto attempt = [&](const uint8_t* chunk, size_t length, const std::vector<uint8_t>& sound,
                       Splitter** made) {
        DataReader* reader = nullptr;
        EXPECT_EQ(CreateDataReader(&rings.streamSlot, &rings.pcmSlot, nullptr, STREAM_READER_KIND, &reader),
                  UMC_OK);
        std::unique_ptr<DataReader> owned(reader);
        reader->SetRingMode(true);  // as the player has it
        const Status status = CreateSplitter(RAW_MJPEG_STREAM, reader, kPlayerSplitterFlags, &description,
                                             chunk, static_cast<int32_t>(length), sound.data(),
                                             static_cast<int32_t>(sound.size()), true, 0, 0, made);
        return std::make_pair(status, std::move(owned));
    };
    Splitter* splitter = nullptr;
    {
        // Scoped so that the first attempt's reader is destroyed before the second reader is made
        // over the same rings.
        auto [status, reader] = attempt(window.data(), firstChunk, pcm, &splitter);
        EXPECT_EQ(status, UMC_ERR_NOT_ENOUGH_DATA);
        ASSERT_EQ(splitter, nullptr);
        EXPECT_EQ(reader->GetAvailable(PRIMARY_CHANNEL), firstChunk);
        EXPECT_EQ(reader->GetAvailable(SECONDARY_CHANNEL), pcm.size());
    }
    const std::vector<uint8_t> moreSound(7680, 0);
    auto [status, reader] =
        attempt(window.data() + firstChunk, window.size() - firstChunk, moreSound, &splitter);
    ASSERT_EQ(status, UMC_OK);
    std::unique_ptr<Splitter> owned(splitter);
    const auto taken = test::TakeFilled(*splitter, {1, 1});
    EXPECT_EQ(taken[RawSplitter::kVideoTrack][0].bytes, picture);
    // The first sound handed out is the first attempt's pattern, not the zeros added later, so
    // order in the ring is kept.
    EXPECT_EQ(taken[RawSplitter::kAudioTrack][0].bytes, pcm);
    splitter->Stop();
    splitter->Close();
}

// The picture streams of the live modes: their splitter from a first chunk and the declared format,
// and the decoder their video track asks for.
TEST(PipelineSelectionSplitter, PictureStreamsFromAFirstChunk) {
    streamgen::MjpegEncoder encoder(streamgen::MjpegOptions{320, 240, false, false, 2});
    std::vector<uint8_t> mjpeg;
    while (mjpeg.size() <= SourceCursor::kWindowBytes) {  // the picture size search needs a window
        const std::vector<uint8_t> picture = encoder.encode();
        ASSERT_FALSE(picture.empty()) << encoder.error();
        mjpeg.insert(mjpeg.end(), picture.begin(), picture.end());
    }
    struct PictureCase {
        SystemStreamType type;
        std::vector<uint8_t> chunk;
        const char* splitterClass;
        const char* decoderClass;
    };
    const PictureCase cases[] = {
        {RAW_MJPEG_STREAM, mjpeg, "RawMjpegSplitter", "MJPEGVideoDecoder"},
        {PACKED_PIXEL_STREAM, streamgen::MakeYuy2Frames(320, 240, 2), "PackedPixelSplitter",
         "UncompressedVideoDecoder"},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.splitterClass);
        Rings rings;
        DataReader* reader = nullptr;
        ASSERT_EQ(CreateDataReader(&rings.streamSlot, &rings.pcmSlot, nullptr, STREAM_READER_KIND, &reader),
                  UMC_OK);
        std::unique_ptr<DataReader> owned(reader);
        StreamDescription description{1, 320, 240, 48000, 16, 2, 25.0};
        const std::vector<uint8_t> pcm(7680 * 2, 0);
        Splitter* splitter = nullptr;
        // Without the declared format neither can size its tracks.
        EXPECT_EQ(CreateSplitter(c.type, reader, kPlayerSplitterFlags, nullptr, c.chunk.data(),
                                 static_cast<int32_t>(c.chunk.size()), pcm.data(),
                                 static_cast<int32_t>(pcm.size()), true, 0, 0, &splitter),
                  UMC_ERR_FAILED);
        EXPECT_EQ(splitter, nullptr);
        // Clears what the refused attempt left in the reader before trying again with the format.
        reader->Reset();
        ASSERT_EQ(CreateSplitter(c.type, reader, kPlayerSplitterFlags, &description, c.chunk.data(),
                                 static_cast<int32_t>(c.chunk.size()), pcm.data(),
                                 static_cast<int32_t>(pcm.size()), true, 0, 0, &splitter),
                  UMC_OK);
        ASSERT_TRUE(splitter);
        EXPECT_TRUE(splitter->IsKindOf(c.splitterClass));
        SplitterInfo* info = nullptr;
        ASSERT_EQ(splitter->GetInfo(&info), UMC_OK);
        // The decoder is chosen from the first track's coding type. This checks that the splitter
        // labels its video track with the type of the matching decoder.
        std::unique_ptr<VideoDecoder> decoder(
            CreateVideoDecoder(info->m_ppTrackInfo[0]->GetVideoInfo()->CodingType));
        EXPECT_TRUE(decoder && decoder->IsKindOf(c.decoderClass));
        splitter->Stop();
        splitter->Close();
        delete splitter;
    }
}

// Writes the bytes to a temporary file and returns its path. The unnamed ofstream closes at the
// end of the statement, so the file is complete before anything reads it.
std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Detection reads the file itself: each case's bytes decide which splitter is tried and whether it
// starts.
TEST(PipelineSelectionSplitter, DetectionProbesTheFile) {
    const test::DvFixture dv = test::MakeDv(fmt::DvSystem::System625_50, 3);
    struct DetectCase {
        const char* file;
        std::vector<uint8_t> bytes;
        Status status;
        const char* className;
    };
    // 4096 filler bytes with a RIFF and AVI signature at the start; the size field after RIFF is
    // left at zero.
    std::vector<uint8_t> avi(4096, 0x5A);
    const uint8_t riffAvi[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    std::copy(std::begin(riffAvi), std::end(riffAvi), avi.begin());
    const DetectCase cases[] = {
        {"pipeline-probe.dv", dv.bytes, UMC_OK, "RawDVSplitter"},
        {"pipeline-probe.m2t", MakeTs(), UMC_OK, "ThreadedDemuxer"},
        // An AVI splitter is made, but finds nothing it can play in a header without streams.
        {"pipeline-probe.avi", avi, UMC_ERR_FAILED, nullptr},
        // The probe's last resort is an MPEG system stream; the demuxer finds no system layer in it.
        {"pipeline-probe.bin", std::vector<uint8_t>(4096, 0x5A), UMC_ERR_INVALID_STREAM, nullptr},
    };
    for (const DetectCase& c : cases) {
        LocalReaderContext context = ContextFor(WriteFile(c.file, c.bytes));
        DataReader* reader = nullptr;
        ASSERT_EQ(CreateDataReader(nullptr, nullptr, &context, FILE_READER_KIND, &reader), UMC_OK);
        std::unique_ptr<DataReader> owned(reader);
        Splitter* splitter = nullptr;
        EXPECT_EQ(CreateSplitterByDetection(reader, kPlayerSplitterFlags, nullptr, false, 0, 0, &splitter),
                  c.status)
            << c.file;
        // A splitter must exist exactly when the status is UMC_OK.
        EXPECT_EQ(splitter != nullptr, c.status == UMC_OK) << c.file;
        if (c.className) {
            EXPECT_TRUE(splitter && splitter->IsKindOf(c.className)) << c.file;
        }
        // Only a built splitter needs Stop, Close and delete.
        if (splitter) {
            splitter->Stop();
            splitter->Close();
            delete splitter;
        }
    }
}

std::mutex g_ErrorsLock;
std::vector<std::string> g_Errors;  // guarded by g_ErrorsLock

// Log observer that keeps only error texts; the lock lets it be called from any thread.
void NoteError(plat::LogLevel level, const char*, const char* text) {
    if (level != plat::LogLevel::Error || !text) return;
    std::lock_guard lock(g_ErrorsLock);
    g_Errors.emplace_back(text);
}

// Only a file in which the probe finds no system layer is an unknown container: a transport stream
// whose demuxer cannot start (here: no track rules) is refused as what it is.
TEST(PipelineSelectionSplitter, OnlyAFileWithoutASystemLayerIsAnUnknownContainer) {
    struct ReasonCase {
        const char* file;
        std::vector<uint8_t> bytes;
        uint32_t flags;
        Status status;
        const char* said;
        const char* notSaid;
    };
    const ReasonCase cases[] = {
        {"pipeline-reason.m2t", MakeTs(), 0, UMC_ERR_INIT, "the file is an MPEG-2 transport stream",
         "unknown container"},
        {"pipeline-reason.bin", std::vector<uint8_t>(4096, 0x5A), kPlayerSplitterFlags,
         UMC_ERR_INVALID_STREAM, "unknown container", "transport stream, but"},
    };
    // Every log line passes through this observer until it is removed after the loop.
    plat::setLogObserver(NoteError);
    for (const ReasonCase& c : cases) {
        {
            // Cleared for each case under the lock, so each case counts only its own errors.
            std::lock_guard lock(g_ErrorsLock);
            g_Errors.clear();
        }
        LocalReaderContext context = ContextFor(WriteFile(c.file, c.bytes));
        DataReader* reader = nullptr;
        ASSERT_EQ(CreateDataReader(nullptr, nullptr, &context, FILE_READER_KIND, &reader), UMC_OK);
        std::unique_ptr<DataReader> owned(reader);
        Splitter* splitter = nullptr;
        EXPECT_EQ(CreateSplitterByDetection(reader, c.flags, nullptr, false, 0, 0, &splitter), c.status)
            << c.file;
        EXPECT_EQ(splitter, nullptr) << c.file;
        std::lock_guard lock(g_ErrorsLock);
        // Each refusal logs exactly one error line. That line must name its own reason and must
        // not use the other case's wording.
        ASSERT_EQ(g_Errors.size(), 1u) << c.file;
        EXPECT_NE(g_Errors[0].find(c.said), std::string::npos) << g_Errors[0];
        EXPECT_EQ(g_Errors[0].find(c.notSaid), std::string::npos) << g_Errors[0];
    }
    plat::setLogObserver(nullptr);
}

// Each kind ends in the null render here. The context has no window, so the preview cannot be
// drawn, and kind 3 falls through to the null render as well.
TEST(PipelineSelectionVideoRender, EveryKindEndsInARenderNullWhenThePreviewCannotBeDrawn) {
    const KindCase cases[] = {
        {DEFAULT_VIDEO_RENDER, "NULL"},  // no window in the context
        {DX_VIDEO_RENDER, "NULL"},
        {NULL_VIDEO_RENDER, "NULL"},
        {3, "NULL"},
    };
    for (const KindCase& c : cases) {
        WindowContext context;
        VideoRender* render = nullptr;
        // Capture starts before the call, so any console output produced while the render is built
        // would be seen.
        testing::internal::CaptureStdout();
        EXPECT_EQ(InitVideoRender(&context, RGB32, 0, c.kind, nullptr, 720, 480, RenderRect{0, 0, 720, 480},
                                  &render),
                  UMC_OK);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(KitCast<NULLVideoRender>(render)) << c.kind;
        EXPECT_EQ(out, "") << "the render's lines go to the log";
        delete render;
    }
}

TEST(PipelineSelectionVideoRender, FileWriterWritesItsFileAndNeedsOne) {
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "fw-video.raw";
    WindowContext context;
    VideoRender* render = nullptr;
    EXPECT_EQ(InitVideoRender(&context, RGB32, 0, FW_VIDEO_RENDER, plat::fromUtf8(path).c_str(), 720, 480,
                              RenderRect{0, 0, 720, 480}, &render),
              UMC_OK);
    EXPECT_TRUE(KitCast<FWVideoRender>(render));
    EXPECT_TRUE(plat::fileExists(path));
    delete render;
    plat::deleteFile(path);

    // Without a file there is no render, not even the null one.
    render = nullptr;
    // CreateVideoRender returns as soon as the writer's Init fails, before the null-render
    // fallback, hence UMC_ERR_INIT.
    EXPECT_EQ(InitVideoRender(&context, RGB32, 0, FW_VIDEO_RENDER, u"", 720, 480, RenderRect{0, 0, 720, 480},
                              &render),
              UMC_ERR_INIT);
    EXPECT_EQ(render, nullptr);
}

// A pipeline built anew appends only to the picture file a render made for these files opened: the
// first writer of a stream that gained its pictures starts the file anew, whatever an older session
// left in it; the one after it goes on with what it wrote.
TEST(PipelineSelectionVideoRender, FileWriterAppendsOnlyToAFileItOpened) {
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "fw-append.raw";
    const std::u16string name = plat::fromUtf8(path);
    const std::string older(1000, 'o'), written(500, 'w');
    // Reports 0 when the file cannot be opened.
    auto fileSize = [&] {
        plat::File file;
        return file.open(path, plat::File::Mode::Read) ? file.size().value_or(0) : 0;
    };
    auto open = [&](WindowContext& context) {
        VideoRender* render = nullptr;
        EXPECT_EQ(InitVideoRender(&context, RGB32, 0, FW_VIDEO_RENDER, name.c_str(), 720, 480,
                                  RenderRect{0, 0, 720, 480}, &render),
                  UMC_OK);
        delete render;
    };
    std::ofstream(path, std::ios::binary) << older;  // an older session's pictures
    WindowContext context;
    context.m_bAppendToFiles = true;  // a rebuild, the torn-down pipeline without pictures
    // m_bVideoFileOpened is still false, so the writer does not append and the older session's
    // 1000 bytes are dropped.
    open(context);
    // InitVideoRender sets this once a file writer is made with a window context.
    EXPECT_TRUE(context.m_bVideoFileOpened);
    EXPECT_EQ(fileSize(), 0u);
    std::ofstream(path, std::ios::binary | std::ios::app) << written;  // what the first one wrote
    // Both flags are now set, so this writer appends and the 500 bytes written in between remain.
    open(context);
    EXPECT_EQ(fileSize(), written.size());
    plat::deleteFile(path);
}

TEST(PipelineSelectionVideoRender, PreviewRenderOnAWindowWithASurface) {
    WindowContext context;
    // Any handle value serves, as long as a surface is registered under it.
    context.m_hWnd = reinterpret_cast<WindowHandle>(uintptr_t{0x7A12});
    // A memory surface registered for the handle lets the preview render initialise without a real
    // window.
    plat::registerPreviewSurface(context.m_hWnd,
                                 std::make_shared<plat::MemoryPreviewSurface>(plat::Rect{0, 0, 640, 360}));
    VideoRender* render = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitVideoRender(&context, YUY2, 0, DX_VIDEO_RENDER, nullptr, 720, 480,
                              RenderRect{0, 0, 640, 360}, &render),
              UMC_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(KitCast<DXVideoRender>(render));
    delete render;
    // Unregistered only after the render is deleted, so the render never outlives its surface.
    plat::unregisterPreviewSurface(context.m_hWnd);
}

TEST(PipelineSelectionVideoRender, ConsoleLinesNameKindAndFormat) {
    struct LineCase {
        bool made;
        int32_t kind;
        int32_t format;
        const char* text;
    };
    const LineCase cases[] = {
        {true, 1, YUY2, "Video Render :\t\tDX\n-RenderFormat:\t\tYUY2\n"},
        {true, 12, YV12, "Video Render :\t\tMACOS AGL\n-RenderFormat:\t\tYV12\n"},  // first row wins
        {true, 8, YUV420M, "Video Render :\t\tFILE WRITER\n-RenderFormat:\t\tYUV420M\n"},
        {true, 16, D3D_SURFACE, "Video Render :\t\tCRC\n-RenderFormat:\t\tD3D_SURFACE\n"},
        {true, 15, GRAYA, "Video Render :\t\tUNDEF\n-RenderFormat:\t\tUNDEF\n"},
        {false, 1, RGB32, "-RenderFormat:\t\tRGB32\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(VideoRenderLogLines(c.made, c.kind, c.format), c.text) << c.kind;
}

}  // namespace
}  // namespace UMC
