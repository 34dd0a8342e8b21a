#include <gtest/gtest.h>

#include <algorithm>

#include "AudioDecoders.h"
#include "CodecFixtures.h"
#include "DualThreadedCodec.h"
#include "LinearBuffer.h"
#include "TsAudioEncoder.h"

using namespace UMC;

namespace {

constexpr size_t kPiece = 188;  // what the audio thread puts in at a time for a small stream record

// Puts `bytes` into the codec's buffer in pieces of at most kPiece, the first stamped with `time`.
void Put(DualThreadedCodec& codec, const std::vector<uint8_t>& bytes, double time) {
    for (size_t done = 0; done < bytes.size();) {
        MediaData in;
        ASSERT_EQ(codec.LockInputBuffer(&in), UMC_OK);
        const size_t n = std::min({kPiece, bytes.size() - done, in.GetBufferSize()});
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(done), n, in.GetDataPointer());
        in.SetDataSize(n);
        in.SetTime(done == 0 ? time : kTimeUnknown);
        ASSERT_EQ(codec.UnLockInputBuffer(&in), UMC_OK);
        done += n;
    }
}

class RecordingCodec : public BaseCodec {
public:
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override {
        m_hints.push_back(hint);
        if (!in) return UMC_ERR_END_OF_STREAM;
        in->MoveDataPointer(in->GetDataSize());
        return UMC_OK;
    }
    std::vector<int32_t> m_hints;
};

struct Pipeline {
    MediaBufferParams bufferParams;
    AudioCodecParams codecParams;
    DualThreadCodecParams params;
    LinearBuffer buffer;
    Status Init(DualThreadedCodec& codec, BaseCodec& decoder) {
        bufferParams.m_numberOfFrames = 100;
        bufferParams.m_prefInputBufferSize = kPiece;
        codecParams.m_info.CodingType = MPEG1_AUDIO_L2;
        params.m_pCodec = &decoder;
        params.m_pMediaBuffer = &buffer;
        params.m_pMediaBufferParams = &bufferParams;
        params.m_pCodecInitParams = &codecParams;
        return codec.Init(&params);
    }
};

TEST(DualThreadedCodec, DecodesWhatWasPutInThenAsksForMoreAndDrainsAfterTheEndMark) {
    std::string error;
    streamgen::TsAudioEncoder enc(384000, &error);
    ASSERT_TRUE(enc.valid()) << error;
    MP3Decoder decoder;
    DualThreadedCodec codec;
    Pipeline pipeline;
    ASSERT_EQ(pipeline.Init(codec, decoder), UMC_OK);
    Put(codec, enc.nextFrame(), 7.0);
    Put(codec, enc.nextFrame(), 7.024);

    AudioData out;
    ASSERT_EQ(out.Alloc(1152 * 4), UMC_OK);
    for (double start : {7.0, 7.024}) {
        out.Reset();
        ASSERT_EQ(codec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_OK);
        EXPECT_EQ(out.GetDataSize(), 1152u * 4);
        EXPECT_NEAR(out.GetTime(), start, 1e-9);
        EXPECT_EQ(out.m_info.Channels, 2);
    }
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_ERR_NOT_ENOUGH_DATA);
    ASSERT_EQ(codec.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_ERR_END_OF_STREAM);

    ASSERT_EQ(codec.Reset(), UMC_OK);  // a new stream after the end
    Put(codec, enc.nextFrame(), 0.0);
    out.Reset();
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(out.GetTime(), 0.0);
}

TEST(DualThreadedCodec, PassesTheHintOnAndRefusesMissingParts) {
    RecordingCodec decoder;
    DualThreadedCodec codec;
    AudioData out;
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixBT709), UMC_ERR_NOT_INITIALIZED);
    DualThreadCodecParams empty;
    EXPECT_EQ(codec.Init(&empty), UMC_ERR_NULL_PTR);
    Pipeline pipeline;
    ASSERT_EQ(pipeline.Init(codec, decoder), UMC_OK);
    Put(codec, std::vector<uint8_t>(10, 1), 0.0);
    EXPECT_EQ(codec.GetFrame(nullptr, &out, kMatrixBT709), UMC_OK);
    EXPECT_EQ(decoder.m_hints, std::vector<int32_t>{kMatrixBT709});
}

}  // namespace
