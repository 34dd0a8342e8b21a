#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>

#include "AudioDecoders.h"
#include "AudioFixtures.h"
#include "CodecFixtures.h"
#include "MpegAudioHeader.h"
#include "TsAudioEncoder.h"

using namespace UMC;
using codectest::InputOf;

namespace {

constexpr size_t kStereoFrameBytes = 4;

// Everything the decoder gives for the inputs (fed in order) and then for the drain.
struct Decoded {
    std::vector<int16_t> samples;
    std::vector<std::pair<double, double>> times;  // of each output record
};

Decoded DecodeAll(AvAudioDecoder& dec, std::vector<MediaData>& inputs, size_t outputBytes) {
    Decoded d;
    AudioData out;
    EXPECT_EQ(out.Alloc(outputBytes), UMC_OK);
    auto take = [&] {
        d.samples.insert(d.samples.end(), reinterpret_cast<int16_t*>(out.GetDataPointer()),
                         reinterpret_cast<int16_t*>(out.GetDataPointer() + out.GetDataSize()));
        double start, end;
        out.GetTime(start, end);
        d.times.emplace_back(start, end);
        EXPECT_EQ(out.m_info.BitsPerSample, 16);
        out.Reset();
    };
    Status st;
    for (MediaData& in : inputs) {
        while ((st = dec.GetFrame(&in, &out, kMatrixUnspecified)) == UMC_OK) take();
        EXPECT_EQ(st, UMC_ERR_NOT_ENOUGH_DATA);
        EXPECT_EQ(in.GetDataSize(), 0u);
    }
    while ((st = dec.GetFrame(nullptr, &out, kMatrixUnspecified)) == UMC_OK) take();
    EXPECT_EQ(st, UMC_ERR_END_OF_STREAM);
    return d;
}

template <class Decoder>
Status InitAs(Decoder& dec, AudioStreamType type) {
    AudioCodecParams params;
    params.m_info.CodingType = type;
    return dec.Init(&params);
}

std::vector<uint8_t> Mp2Frame() {
    std::string error;
    streamgen::TsAudioEncoder enc(384000, &error);
    EXPECT_TRUE(enc.valid()) << error;
    return enc.valid() ? enc.nextFrame() : std::vector<uint8_t>{};
}

TEST(MP3Decoder, OneLayerTwoFrameGives1152InterleavedStereoSamplesAsLibavcodecDecodesThem) {
    std::vector<uint8_t> frame = Mp2Frame();
    MP3Decoder dec;
    ASSERT_EQ(InitAs(dec, MPEG1_AUDIO_L2), UMC_OK);
    std::vector<MediaData> inputs;
    inputs.push_back(InputOf(frame, 2.0));
    Decoded d = DecodeAll(dec, inputs, 65536);
    ASSERT_EQ(d.samples.size(), 1152u * 2);
    ASSERT_EQ(d.times.size(), 1u);
    EXPECT_EQ(d.times[0].first, 2.0);
    EXPECT_NEAR(d.times[0].second, 2.0 + 1152.0 / 48000.0, 1e-9);
    AudioCodecParams info;
    ASSERT_EQ(dec.GetInfo(&info), UMC_OK);
    EXPECT_EQ(info.m_info.Channels, 2);
    EXPECT_EQ(info.m_info.SamplesPerSec, 48000);

    // libavcodec's Layer II decoder gives 16-bit planes: interleaving them must keep every value.
    auto ref = codectest::ReferenceDecode(AV_CODEC_ID_MP2, {frame});
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0]->format, AV_SAMPLE_FMT_S16P);
    std::vector<int16_t> expected;
    for (int i = 0; i < ref[0]->nb_samples; ++i)
        for (int c = 0; c < 2; ++c) expected.push_back(reinterpret_cast<const int16_t*>(ref[0]->data[c])[i]);
    EXPECT_EQ(d.samples, expected);
}

TEST(MP3Decoder, FramesSplitAcrossInputsIntoASmallOutputLoseNothingAndKeepTimesContinuous) {
    std::vector<uint8_t> frame = Mp2Frame();
    std::vector<uint8_t> bytes = frame;
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // Cuts inside the first and inside the second frame.
    std::vector<uint8_t> a(bytes.begin(), bytes.begin() + 100);
    std::vector<uint8_t> b(bytes.begin() + 100, bytes.begin() + static_cast<ptrdiff_t>(frame.size() + 7));
    std::vector<uint8_t> c(bytes.begin() + static_cast<ptrdiff_t>(frame.size() + 7), bytes.end());
    MP3Decoder dec;
    ASSERT_EQ(InitAs(dec, MPEG1_AUDIO), UMC_OK);
    std::vector<MediaData> inputs;
    inputs.push_back(InputOf(a, 5.0));
    inputs.push_back(InputOf(b));
    inputs.push_back(InputOf(c));
    constexpr size_t kSmall = 1000;  // not a multiple of a sample frame's 4 bytes either
    Decoded d = DecodeAll(dec, inputs, kSmall + 2);
    EXPECT_EQ(d.samples.size(), 2u * 1152 * 2);
    ASSERT_FALSE(d.times.empty());
    EXPECT_EQ(d.times.front().first, 5.0);
    for (size_t i = 1; i < d.times.size(); ++i)
        EXPECT_DOUBLE_EQ(d.times[i].first, d.times[i - 1].second) << i;
    EXPECT_NEAR(d.times.back().second, 5.0 + 2 * 1152.0 / 48000.0, 1e-9);
}

// A frame whose header a dropout destroyed: the parser joins its bytes to the good frame after it,
// which the decoder refuses as a whole. The good frame still sounds, and so do those after it.
TEST(MP3Decoder, AGoodFrameAfterADamagedOneStillSounds) {
    std::string error;
    streamgen::TsAudioEncoder enc(384000, &error);
    ASSERT_TRUE(enc.valid()) << error;
    constexpr size_t kFrames = 4;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> frame = enc.nextFrame();
        if (i == 1) std::fill_n(frame.begin(), 4, uint8_t{0});  // the header
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    MP3Decoder dec;
    ASSERT_EQ(InitAs(dec, MPEG1_AUDIO_L2), UMC_OK);
    std::vector<MediaData> inputs;
    inputs.push_back(InputOf(bytes, 0.0));
    Decoded d = DecodeAll(dec, inputs, 65536);
    EXPECT_EQ(d.samples.size(), (kFrames - 1) * 1152u * 2);
    ASSERT_FALSE(d.times.empty());
    for (size_t i = 1; i < d.times.size(); ++i)
        EXPECT_DOUBLE_EQ(d.times[i].first, d.times[i - 1].second) << i;
}

// 64 KB of damage between good frames. Bytes without a syncword the parser joins to the good frame
// after them: the search finds it, and every good frame sounds as in an undamaged stream. Random
// bytes hold false headers whose frames are refused, or sound as noise: the search is bounded all
// the same, and sound comes after the damage. (Unbounded, each byte of a refused frame cost a round
// over the whole frame: seconds of work for such a damage.)
TEST(MP3Decoder, ALongDamageCostsBoundedWorkAndSoundComesAfterIt) {
    std::string error;
    streamgen::TsAudioEncoder enc(384000, &error);
    ASSERT_TRUE(enc.valid()) << error;
    constexpr size_t kFrames = 8, kDamagedAfter = 4, kDamage = 65536;
    constexpr size_t kFrameSamples = 1152 * 2;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < kFrames; ++i) frames.push_back(enc.nextFrame());
    std::vector<uint8_t> clean;
    for (const auto& frame : frames) clean.insert(clean.end(), frame.begin(), frame.end());
    MP3Decoder reference;
    ASSERT_EQ(InitAs(reference, MPEG1_AUDIO_L2), UMC_OK);
    std::vector<MediaData> cleanInput;
    cleanInput.push_back(InputOf(clean, 0.0));
    const Decoded expected = DecodeAll(reference, cleanInput, 65536);
    ASSERT_EQ(expected.samples.size(), kFrames * kFrameSamples);

    std::mt19937 random(7);
    const struct {
        const char* name;
        std::function<uint8_t()> damage;
        bool everyGoodFrame;
        size_t rounds;  // at most
    } cases[] = {
        {"no syncword", [] { return uint8_t{0x55}; }, true, fmt::kMpegAudioLargestFrameBytes},
        // Each false frame the decoder takes starts a new search.
        {"random", [&] { return static_cast<uint8_t>(random()); }, false,
         4 * fmt::kMpegAudioLargestFrameBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < kFrames; ++i) {
            if (i == kDamagedAfter) std::generate_n(std::back_inserter(bytes), kDamage, c.damage);
            bytes.insert(bytes.end(), frames[i].begin(), frames[i].end());
        }
        MP3Decoder dec;
        ASSERT_EQ(InitAs(dec, MPEG1_AUDIO_L2), UMC_OK);
        std::vector<MediaData> inputs;
        inputs.push_back(InputOf(bytes, 0.0));
        const Decoded d = DecodeAll(dec, inputs, 65536);
        EXPECT_LE(dec.ResyncRounds(), c.rounds);
        if (c.everyGoodFrame) {
            EXPECT_EQ(d.samples, expected.samples);
        } else {
            ASSERT_GT(d.samples.size(), kDamagedAfter * kFrameSamples);
            EXPECT_TRUE(std::equal(expected.samples.begin(),
                                   expected.samples.begin() + kDamagedAfter * kFrameSamples,
                                   d.samples.begin()));
        }
    }
}

TEST(MP3Decoder, OutputWithoutRoomForOneSampleFrameIsRefusedAndTheSoundWaits) {
    std::vector<uint8_t> frame = Mp2Frame();
    MP3Decoder dec;
    ASSERT_EQ(InitAs(dec, MPEG1_AUDIO_L2), UMC_OK);
    MediaData in = InputOf(frame, 0.0);
    AudioData tiny;
    tiny.Alloc(kStereoFrameBytes - 1);
    EXPECT_EQ(dec.GetFrame(&in, &tiny, kMatrixUnspecified), UMC_ERR_NOT_ENOUGH_BUFFER);
    AudioData out;
    out.Alloc(65536);
    EXPECT_EQ(dec.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(out.GetDataSize(), 1152 * kStereoFrameBytes);
}

TEST(AC3Decoder, OneFrameGives1536StereoSamples) {
    codectest::EncodedAudio ac3 = codectest::EncodeTone(AV_CODEC_ID_AC3, 1);
    ASSERT_EQ(ac3.packets.size(), 1u);
    AC3Decoder dec;
    ASSERT_EQ(InitAs(dec, AC3_AUDIO), UMC_OK);
    std::vector<MediaData> inputs;
    inputs.push_back(InputOf(ac3.packets[0], 1.0));
    Decoded d = DecodeAll(dec, inputs, 65536);
    EXPECT_EQ(d.samples.size(), 1536u * 2);
    ASSERT_EQ(d.times.size(), 1u);
    EXPECT_EQ(d.times[0].first, 1.0);
}

// The parser ends an AC-3 frame only where the next one begins: a whole frame still sounds at
// once, so a pushed stream's last frame plays without an end of stream. The sound is the same as
// the whole stream's decoded in one go and drained.
TEST(AC3Decoder, EachWholeFrameSoundsWithoutWaitingForTheNext) {
    codectest::EncodedAudio ac3 = codectest::EncodeTone(AV_CODEC_ID_AC3, 4);
    ASSERT_EQ(ac3.packets.size(), 4u);
    std::vector<uint8_t> stream;
    for (const auto& packet : ac3.packets) stream.insert(stream.end(), packet.begin(), packet.end());
    AC3Decoder whole;
    ASSERT_EQ(InitAs(whole, AC3_AUDIO), UMC_OK);
    std::vector<MediaData> all;
    all.push_back(InputOf(stream, 0.0));
    const Decoded expected = DecodeAll(whole, all, 65536);
    ASSERT_EQ(expected.samples.size(), 4u * 1536 * 2);

    AC3Decoder dec;
    ASSERT_EQ(InitAs(dec, AC3_AUDIO), UMC_OK);
    std::vector<int16_t> sound;
    AudioData out;
    ASSERT_EQ(out.Alloc(65536), UMC_OK);
    for (size_t i = 0; i < ac3.packets.size(); ++i) {
        // Each frame in two inputs, the second ending with its last byte.
        const std::vector<uint8_t>& packet = ac3.packets[i];
        const size_t half = packet.size() / 2;
        std::vector<uint8_t> pieces[] = {{packet.begin(), packet.begin() + ptrdiff_t(half)},
                                         {packet.begin() + ptrdiff_t(half), packet.end()}};
        for (std::vector<uint8_t>& piece : pieces) {
            MediaData in = InputOf(piece, 0.032 * double(i));
            while (dec.GetFrame(&in, &out, kMatrixUnspecified) == UMC_OK) {
                sound.insert(sound.end(), reinterpret_cast<int16_t*>(out.GetDataPointer()),
                             reinterpret_cast<int16_t*>(out.GetDataPointer() + out.GetDataSize()));
                out.Reset();
            }
        }
        EXPECT_EQ(sound.size(), (i + 1) * 1536 * 2) << "frame " << i;
    }
    EXPECT_EQ(sound, expected.samples);
}

struct AacCase {
    const char* name;
    AudioStreamType type;
    bool latm;
};

class AACDecoder : public testing::TestWithParam<AacCase> {};

TEST_P(AACDecoder, OneFrameGives1024StereoSamples) {
    codectest::EncodedAudio aac = codectest::EncodeTone(AV_CODEC_ID_AAC, 1);
    ASSERT_EQ(aac.packets.size(), 1u);
    std::vector<uint8_t> bytes = GetParam().latm ? codectest::Latm(aac) : codectest::Adts(aac.packets[0]);
    ASSERT_FALSE(bytes.empty());
    UMC::AACDecoder dec;
    ASSERT_EQ(InitAs(dec, GetParam().type), UMC_OK);
    std::vector<MediaData> inputs;
    inputs.push_back(InputOf(bytes, 0.25));
    Decoded d = DecodeAll(dec, inputs, 65536);
    EXPECT_EQ(d.samples.size(), 1024u * 2);
    ASSERT_FALSE(d.times.empty());
    EXPECT_EQ(d.times[0].first, 0.25);
}

const AacCase kAacCases[] = {{"Adts", AAC_AUDIO, false}, {"Latm", AAC_MPEG4_STREAM, true}};
INSTANTIATE_TEST_SUITE_P(Transports, AACDecoder, testing::ValuesIn(kAacCases),
                         [](const testing::TestParamInfo<AacCase>& i) { return std::string(i.param.name); });

}  // namespace
