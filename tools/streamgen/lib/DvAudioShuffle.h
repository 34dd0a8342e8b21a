// Writing the audio of a 25 Mb/s DV frame (IEC 61834-2) over formats/DvAudio's layout, shuffling
// and 12-bit code: the 12-bit compression of 32 kHz four-channel recording and the number of
// samples each generated frame carries. Used to write the audio blocks and, in tests, to read them
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "DvAudio.h"
#include "DvProfile.h"

namespace streamgen {

using DvSystem = fmt::DvSystem;

struct DvLayout {
    static constexpr size_t kBlockSize = fmt::DifBlock::kSize;
    static constexpr size_t kBlocksPerSequence = fmt::kDifBlocksPerSequence;
    static constexpr size_t kSequenceSize = fmt::kDifSequenceBytes;
    static constexpr size_t kAudioBlocksPerSequence = fmt::kDvAudioBlocksPerSequence;
    static constexpr size_t kAudioDataOffset = fmt::kDvAudioDataOffset;  // after the ID and the AAUX pack
    static constexpr size_t kAudioDataSize = fmt::kDvAudioDataBytes;

    static constexpr int sequences(DvSystem s) { return static_cast<int>(fmt::DvProfileFor(s).sequences); }
    static constexpr size_t frameSize(DvSystem s) { return fmt::DvProfileFor(s).frameBytes; }
    // Block number (0..149) within its sequence of audio block k (0..8).
    static constexpr size_t audioBlock(size_t k) { return fmt::DvAudioBlockOffset(k) / kBlockSize; }
    static constexpr bool isAudioBlock(size_t block) {
        return block >= audioBlock(0) && (block - audioBlock(0)) % fmt::kDvAudioBlockInterval == 0;
    }
};

class DvAudioShuffle {
public:
    // The audio data of one channel spreads over half the sequences of a frame (five or six).
    static constexpr int sequencesPerChannel(DvSystem s) {
        return static_cast<int>(fmt::DvAudioSequencesPerChannel(s));
    }
    // Samples per unit step across a block: 45 (525/60) or 54 (625/50).
    static constexpr int sampleStride(DvSystem s) { return static_cast<int>(fmt::DvAudioSampleStride(s)); }
    // Least samples per frame at a rate (the AF_SIZE base of the AAUX source pack).
    static int minSamples(DvSystem s, int rate);
    // Samples in frame number `frame` at a rate: exact for 625/50; for 525/60 (30000/1001 frames
    // per second) the counts alternate so that the stream stays in time.
    static int samplesInFrame(DvSystem s, int rate, int64_t frame);

    struct Position {
        int sequence;  // within the channel's half of the frame
        int block;     // audio block 0..8
        int unit;      // unit step: byte 8 + unit x (2 or 3)
    };
    // Where sample n of a channel lies.
    static Position position(DvSystem s, int n);

    // 12-bit non-linear code <-> 16-bit linear sample. compress12 never gives the code 0x800.
    static int16_t expand12(uint16_t code);
    static uint16_t compress12(int16_t sample);

    // Writes `samples` interleaved stereo pairs into the audio data of a whole frame. 16-bit:
    // left in the first half of the sequences, right in the second. 12-bit: both channels as
    // triplets in the first half, silence in the second (channels 3 and 4). Unused bytes become 0.
    static void write(std::span<uint8_t> frame, DvSystem s, int bits, std::span<const int16_t> pcm,
                      int samples);
    // Reads `samples` interleaved stereo pairs back out of a frame (12-bit codes expanded).
    static std::vector<int16_t> read(std::span<const uint8_t> frame, DvSystem s, int bits, int samples);
};

}  // namespace streamgen
