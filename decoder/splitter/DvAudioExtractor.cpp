// DV audio de-shuffle (IEC 61834-2).
#include "DvAudioExtractor.h"

#include <algorithm>

#include "DifBlock.h"
#include "DvAudio.h"
#include "DvFrameSync.h"

namespace UMC {

namespace {

// Bytes per unit: a 16-bit sample takes 2, a 12-bit left/right pair is packed into a triplet of 3,
// and an output pair of two 16-bit channels takes 4.
constexpr size_t kUnit16 = 2;
constexpr size_t kUnit12 = 3;
constexpr size_t kPairBytes = 4;
constexpr uint8_t kTwoChannelsPerBlock = 1;

// Counts one block's bytes of a channel against what the frame announces.
void CountBlock(size_t& budget, size_t& count) {
    // Only what the budget still allows is counted, so a channel's count never passes the
    // announced samples times the unit size, however many blocks follow.
    const size_t take = std::min(budget, fmt::kDvAudioDataBytes);
    count += take;
    budget -= take;
}

// A 12-bit two's-complement value of 12 bits.
int32_t Signed12(uint32_t bits) {
    return (bits & 0x800) ? static_cast<int32_t>(bits) - 0x1000 : static_cast<int32_t>(bits);
}

void PutLittleEndian(uint8_t* at, int16_t value) {
    at[0] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF);
    at[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

const uint8_t* AudioData(std::span<const uint8_t> frame, size_t sequence, size_t block) {
    return frame.data() + sequence * fmt::kDifSequenceBytes + fmt::DvAudioBlockOffset(block) +
           fmt::kDvAudioDataOffset;
}

}  // namespace

size_t DvAudioExtractor::Extract(std::span<const uint8_t> frame, const DvAudioFormat& format) {
    // Zeroed first so that any position no block fills plays as silence.
    m_output.fill(0);
    const fmt::DvProfile& profile = fmt::DvProfileFor(format.system);
    if (frame.size() < profile.frameBytes) return 0;
    const auto pack = FindAauxSourcePack(frame.first(fmt::kDifSequenceBytes));
    if (!pack) return 0;
    const bool twelveBit = format.quantisation == 12;
    const size_t unit = twelveBit ? kUnit12 : kUnit16;
    // Samples announced: the pack's afSize field plus the least number the system and rate give;
    // each channel's budget is that many units.
    const size_t samples =
        fmt::DecodeAauxSourceFields(*pack).afSize + fmt::DvAudioMinSamples(format.system, format.sampleRate);
    size_t budget[2] = {samples * unit, samples * unit};
    size_t count[2] = {0, 0};
    const size_t sequences = profile.sequences;
    const size_t half = sequences / 2;

    if (!twelveBit) {
        for (size_t s = 0; s < sequences; ++s) {
            // 16-bit: the first half of the DIF sequences carries channel 0, the second half
            // channel 1.
            const size_t channel = s < half ? 0 : 1;
            for (size_t k = 0; k < fmt::kDvAudioBlocksPerSequence; ++k) {
                const uint8_t* data = AudioData(frame, s, k);
                for (size_t b = 0; b + kUnit16 <= fmt::kDvAudioDataBytes; b += kUnit16) {
                    const size_t n =
                        fmt::DvAudioSampleNumber(format.system, static_cast<uint32_t>(s),
                                                 static_cast<uint32_t>(k), static_cast<uint32_t>(b / unit));
                    // Interleaved output: pair n at 4n, channel 1 two bytes further, so sample 5
                    // of channel 1 lands at 22; sample numbers past the buffer are dropped.
                    const size_t at = kPairBytes * n + 2 * channel;
                    if (at + 2 > m_output.size()) continue;
                    m_output[at] = data[b + 1];  // big-endian in the block, little-endian out
                    m_output[at + 1] = data[b];
                }
                CountBlock(budget[channel], count[channel]);
            }
        }
        return count[0] + count[1];
    }

    // 12-bit pairs are read only from the first half of the sequences, each triplet holding both
    // channels.
    if (format.chn != kTwoChannelsPerBlock) return 0;
    m_staging.fill(0);
    for (size_t s = 0; s < half; ++s) {
        for (size_t k = 0; k < fmt::kDvAudioBlocksPerSequence; ++k) {
            const uint8_t* data = AudioData(frame, s, k);
            for (size_t b = 0; b + kUnit12 <= fmt::kDvAudioDataBytes; b += kUnit12) {
                const size_t n =
                    fmt::DvAudioSampleNumber(format.system, static_cast<uint32_t>(s),
                                             static_cast<uint32_t>(k), static_cast<uint32_t>(b / unit));
                const size_t at = kUnit12 * n;
                if (at + kUnit12 > m_staging.size()) continue;
                std::copy_n(data + b, kUnit12, m_staging.begin() + static_cast<ptrdiff_t>(at));
            }
            CountBlock(budget[0], count[0]);
        }
    }
    if (count[0] == 0) return 0;
    // Triplets counted, rounded up, at four output bytes each: 9 counted bytes give 3 triplets and
    // 12 bytes, capped at the output size.
    const size_t bytes = std::min(((count[0] - 1) / kUnit12 + 1) * kPairBytes, m_output.size());
    for (size_t i = 0; i * kPairBytes < bytes; ++i) {
        const uint8_t* t = m_staging.data() + kUnit12 * i;
        // A triplet holds each channel's upper 8 bits in its first two bytes and their low nibbles
        // in the third: 12 34 56 gives left 0x125 and right 0x346.
        const int32_t left = Signed12(static_cast<uint32_t>(t[0]) << 4 | t[2] >> 4);
        const int32_t right = Signed12(static_cast<uint32_t>(t[1]) << 4 | (t[2] & 0x0F));
        PutLittleEndian(m_output.data() + kPairBytes * i, fmt::DvExpand12To16(left));
        PutLittleEndian(m_output.data() + kPairBytes * i + 2, fmt::DvExpand12To16(right));
    }
    return bytes;
}

}  // namespace UMC
