// DV streams for the splitter tests, made by the stream generator: whole frames with the PCM each
// carries, and the positions of the DV layout a test corrupts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DvAudio.h"
#include "DvAudioShuffle.h"
#include "DvStreamGenerator.h"

namespace UMC::test {

struct DvFixture {
    std::vector<uint8_t> bytes;             // the frames one after the other
    std::vector<std::vector<int16_t>> pcm;  // per frame, as the frame carries it (12-bit coded)
    size_t frameSize = 0;
};

inline DvFixture MakeDv(fmt::DvSystem system, int frames, int rate = 48000, int bits = 16) {
    streamgen::DvStreamOptions options;
    options.system = system;
    options.audioRate = rate;
    options.audioBits = bits;
    options.frames = frames;
    streamgen::DvStreamGenerator generator(options);
    EXPECT_TRUE(generator.valid());
    DvFixture dv;
    dv.frameSize = generator.frameSize();
    std::vector<uint8_t> frame(dv.frameSize);
    for (int i = 0; i < frames; ++i) {
        generator.nextFrame(frame);
        dv.bytes.insert(dv.bytes.end(), frame.begin(), frame.end());
        std::vector<int16_t> pcm = generator.lastFramePcm();
        if (bits == 12)
            for (int16_t& s : pcm)
                s = streamgen::DvAudioShuffle::expand12(streamgen::DvAudioShuffle::compress12(s));
        dv.pcm.push_back(std::move(pcm));
    }
    return dv;
}

// Offset of the AAUX pack of audio block k of DIF sequence s in a frame.
inline size_t AauxPackOffset(size_t s, size_t k) {
    return s * fmt::kDifSequenceBytes + fmt::DvAudioBlockOffset(k) + fmt::kDvAudioPackOffset;
}

// Removes every AAUX source pack from sequence 0 of the frame at `frameStart`.
inline void DropAauxSource(std::vector<uint8_t>& bytes, size_t frameStart) {
    for (size_t k = 0; k < fmt::kDvAudioBlocksPerSequence; ++k) {
        uint8_t& header = bytes[frameStart + AauxPackOffset(0, k)];
        if (header == fmt::kPackAauxSource) header = fmt::kPackNoInfo;
    }
}

// Sets AF_SIZE in every AAUX source pack of the frame at `frameStart`.
inline void SetAfSize(std::vector<uint8_t>& bytes, size_t frameStart, size_t sequences, uint8_t afSize) {
    for (size_t s = 0; s < sequences; ++s)
        for (size_t k = 0; k < fmt::kDvAudioBlocksPerSequence; ++k) {
            uint8_t* pack = &bytes[frameStart + AauxPackOffset(s, k)];
            if (pack[0] == fmt::kPackAauxSource) pack[1] = static_cast<uint8_t>((pack[1] & 0xC0) | afSize);
        }
}

// The PCM bytes of interleaved samples, little-endian.
inline std::vector<int16_t> Samples(const uint8_t* bytes, size_t size) {
    std::vector<int16_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

}  // namespace UMC::test
