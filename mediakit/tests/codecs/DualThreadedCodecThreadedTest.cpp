#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "AudioDecoders.h"
#include "DualThreadedCodec.h"
#include "LinearBuffer.h"
#include "Progress.h"
#include "TsAudioEncoder.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

// The player's audio thread puts frames in while the decoding side takes sound out; every frame
// comes out whole and at its time, then the end mark drains the codec.
TEST(DualThreadedCodec, ProducerAndDecoderOnTwoThreadsLoseNothing) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    constexpr int kFrames = 40;
    constexpr size_t kPiece = 188;
    constexpr double kFrameSeconds = 1152.0 / 48000.0;
    std::string error;
    streamgen::TsAudioEncoder enc(384000, &error);
    ASSERT_TRUE(enc.valid()) << error;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(enc.nextFrame());

    MP3Decoder decoder;
    LinearBuffer buffer;
    MediaBufferParams bufferParams;
    bufferParams.m_numberOfFrames = 8;  // small, so that the producer waits for room
    bufferParams.m_prefInputBufferSize = kPiece;
    AudioCodecParams codecParams;
    codecParams.m_info.CodingType = MPEG1_AUDIO;
    DualThreadCodecParams params;
    params.m_pCodec = &decoder;
    params.m_pMediaBuffer = &buffer;
    params.m_pMediaBufferParams = &bufferParams;
    params.m_pCodecInitParams = &codecParams;
    DualThreadedCodec codec;
    ASSERT_EQ(codec.Init(&params), UMC_OK);

    // Each side waits for the other's next step: the producer for a decode that may have freed room,
    // the decoding side for more input.
    testsupport::Progress put, decodes;
    std::thread producer([&] {
        for (int f = 0; f < kFrames; ++f)
            for (size_t done = 0; done < frames[f].size();) {
                MediaData in;
                const uint32_t before = decodes.mark();
                if (codec.LockInputBuffer(&in) != UMC_OK) {
                    decodes.waitPast(before);
                    continue;
                }
                const size_t n = std::min({kPiece, frames[f].size() - done, in.GetBufferSize()});
                std::copy_n(frames[f].begin() + static_cast<ptrdiff_t>(done), n, in.GetDataPointer());
                in.SetDataSize(n);
                in.SetTime(done == 0 ? f * kFrameSeconds : kTimeUnknown);
                codec.UnLockInputBuffer(&in);
                put.step();
                done += n;
            }
        codec.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        put.step();
    });

    size_t samples = 0;
    double expectedTime = 0.0;
    bool timesContinuous = true;
    AudioData out;
    ASSERT_EQ(out.Alloc(3000), UMC_OK);
    for (;;) {
        const uint32_t before = put.mark();
        const Status st = codec.GetFrame(nullptr, &out, kMatrixUnspecified);
        decodes.step();
        if (st == UMC_ERR_END_OF_STREAM) break;
        if (st == UMC_ERR_NOT_ENOUGH_DATA) {
            put.waitPast(before);
            continue;
        }
        ASSERT_EQ(st, UMC_OK);
        timesContinuous = timesContinuous && std::abs(out.GetTime() - expectedTime) < 1e-6;
        double start, end;
        out.GetTime(start, end);
        expectedTime = end;
        samples += out.GetDataSize() / sizeof(int16_t);
        out.Reset();
    }
    producer.join();
    EXPECT_EQ(samples, static_cast<size_t>(kFrames) * 1152 * 2);
    EXPECT_TRUE(timesContinuous);
}

}  // namespace
