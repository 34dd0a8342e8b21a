// The audio of a 25 Mb/s DV frame (IEC 61834-2): where the audio DIF blocks lie in a sequence,
// the fields of the AAUX source pack, the least number of samples a frame carries by rate and
// system, the inverse of the audio shuffling, and the 12-bit non-linear code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DifBlock.h"
#include "DvProfile.h"

namespace fmt {

// Nine audio blocks per DIF sequence: every sixteenth block from block 6. Each holds the AAUX
// pack after its ID and 72 bytes of audio data after that.
constexpr size_t kDvAudioBlocksPerSequence = 9;
constexpr size_t kDvFirstAudioBlock = 6;
constexpr size_t kDvAudioBlockInterval = 16;
constexpr size_t kDvAudioPackOffset = 3;
constexpr size_t kDvAudioDataOffset = kDvAudioPackOffset + DifPack::kSize;
constexpr size_t kDvAudioDataBytes = 72;
static_assert(kDvAudioDataOffset + kDvAudioDataBytes == DifBlock::kSize);

// Byte offset of audio block k (0..8) from the start of its DIF sequence.
constexpr size_t DvAudioBlockOffset(size_t k) {
    return (kDvFirstAudioBlock + kDvAudioBlockInterval * k) * DifBlock::kSize;
}
static_assert(DvAudioBlockOffset(0) == 480 && DvAudioBlockOffset(1) - DvAudioBlockOffset(0) == 1280);
static_assert(DvAudioBlockOffset(kDvAudioBlocksPerSequence - 1) + DifBlock::kSize <= kDifSequenceBytes);

// 0x50 AAUX source: the fields as coded.
struct AauxSourceFields {
    uint8_t afSize = 0;      // AF_SIZE, PC1 bits 5..0: samples in this frame above the least
    uint8_t stereoMode = 0;  // SM, PC2 bit 7
    uint8_t chn = 0;         // CHN, PC2 bits 6..5: channels per audio block (0 one, 1 two)
    uint8_t audioMode = 0;   // AUDIO MODE, PC2 bits 3..0
    uint8_t smp = 0;         // SMP, PC4 bits 5..3
    uint8_t qu = 0;          // QU, PC4 bits 2..0
};
AauxSourceFields DecodeAauxSourceFields(DifPack pack);

// Sample rates by SMP, with the least samples per frame of each system.
struct DvAudioRate {
    uint8_t smp;
    int32_t rate;  // Hz
    uint32_t minSamples525;
    uint32_t minSamples625;
};
inline constexpr DvAudioRate kDvAudioRates[] = {
    {0, 48000, 1580, 1896},
    {1, 44100, 1452, 1742},
    {2, 32000, 1053, 1264},
};

// The row of an SMP code, or nothing for a code without a rate.
const DvAudioRate* DvAudioRateOfSmp(uint8_t smp);
// The least samples per frame at a rate; a rate without a row counts as 48 kHz.
uint32_t DvAudioMinSamples(DvSystem system, int32_t rate);

// Bits per sample by QU: 16, 12 (non-linear) or 20; 0 for another code.
struct DvQuantisation {
    uint8_t qu;
    int32_t bits;
};
inline constexpr DvQuantisation kDvQuantisations[] = {{0, 16}, {1, 12}, {2, 20}};
int32_t DvQuantisationBits(uint8_t qu);

// Samples of one channel from one unit step across a block: 45 (525/60) or 54 (625/50).
constexpr uint32_t DvAudioSampleStride(DvSystem system) { return system == DvSystem::System625_50 ? 54 : 45; }

// The audio data of one channel spread over half the sequences of a frame (five or six).
constexpr uint32_t DvAudioSequencesPerChannel(DvSystem system) { return DvProfileFor(system).sequences / 2; }

// Where the audio shuffling puts sample n (within its channel and frame): the DIF sequence within
// the channel's half of the frame, the audio block (0..8) and the unit step across the block's
// audio data.
struct DvAudioPlace {
    uint32_t sequence;
    uint32_t block;
    uint32_t unit;
};
constexpr DvAudioPlace DvAudioSamplePlace(DvSystem system, uint32_t n) {
    const uint32_t stride = DvAudioSampleStride(system);
    return {(n / 3 + 2 * (n % 3)) % DvAudioSequencesPerChannel(system),
            3 * (n % 3) + (n % stride) / (stride / 3), n / stride};
}

// Inverse of the audio shuffling: the sample number (within its channel and frame) of audio-data
// unit `unit` of audio block `block` (0..8) of DIF sequence `sequence`. Sequences of the second
// half of a frame repeat the pattern of the first for the other channel.
uint32_t DvAudioSampleNumber(DvSystem system, uint32_t sequence, uint32_t block, uint32_t unit);

// 12-bit non-linear code (two's complement, -2048..2047) to 16-bit linear sample.
int16_t DvExpand12To16(int32_t code);

}  // namespace fmt
