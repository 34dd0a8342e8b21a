// Writing and reading DV audio blocks (IEC 61834-2) over the layout of formats/DvAudio.
#include "DvAudioShuffle.h"

#include <algorithm>
#include <optional>

namespace streamgen {

namespace {

size_t audioDataOffset(DvSystem s, int sequence, int block) {
    return static_cast<size_t>(sequence) * DvLayout::kSequenceSize +
           fmt::DvAudioBlockOffset(static_cast<size_t>(block)) + DvLayout::kAudioDataOffset;
}

// Where the bytes of sample pair n lie: 12-bit, one triplet holding both channels (left and right
// name the same place); 16-bit, the left and the right big-endian sample, a half frame apart.
// Nothing when the sample's unit lies past the block's audio data.
struct SampleBytes {
    size_t left;
    size_t right;
};

std::optional<SampleBytes> sampleBytes(DvSystem s, int bits, int n) {
    const DvAudioShuffle::Position p = DvAudioShuffle::position(s, n);
    const int width = bits == 12 ? 3 : 2;
    if (width * p.unit + width > static_cast<int>(DvLayout::kAudioDataSize)) return std::nullopt;
    const size_t unit = static_cast<size_t>(width * p.unit);
    const size_t left = audioDataOffset(s, p.sequence, p.block) + unit;
    if (bits == 12) return SampleBytes{left, left};
    return SampleBytes{
        left, audioDataOffset(s, p.sequence + DvAudioShuffle::sequencesPerChannel(s), p.block) + unit};
}

}  // namespace

int DvAudioShuffle::minSamples(DvSystem s, int rate) {
    return static_cast<int>(fmt::DvAudioMinSamples(s, rate));
}

int DvAudioShuffle::samplesInFrame(DvSystem s, int rate, int64_t frame) {
    if (s == DvSystem::System625_50) return rate / 25;
    // Samples up to the end of a frame: floor(frames x rate x 1001 / 30000).
    auto upTo = [rate](int64_t frames) { return frames * rate * 1001 / 30000; };
    return static_cast<int>(upTo(frame + 1) - upTo(frame));
}

DvAudioShuffle::Position DvAudioShuffle::position(DvSystem s, int n) {
    const fmt::DvAudioPlace place = fmt::DvAudioSamplePlace(s, static_cast<uint32_t>(n));
    return {static_cast<int>(place.sequence), static_cast<int>(place.block), static_cast<int>(place.unit)};
}

int16_t DvAudioShuffle::expand12(uint16_t code) {
    // Sign-extend the 12-bit two's-complement code.
    constexpr int kCodeBits = 12;
    int32_t value = code & ((1 << kCodeBits) - 1);
    if (value & (1 << (kCodeBits - 1))) value -= 1 << kCodeBits;
    return fmt::DvExpand12To16(value);
}

uint16_t DvAudioShuffle::compress12(int16_t sample) {
    // Negative samples mirror positive ones around -1 (ones' complement), as the code does.
    if (sample < 0) {
        const int a = -1 - static_cast<int>(compress12(static_cast<int16_t>(-1 - sample)));
        return static_cast<uint16_t>(std::max(a, -2047) & 0xFFF);
    }
    const int x = sample;
    if (x < 512) return static_cast<uint16_t>(x);
    int segment = 1;
    while (segment < 6 && x >= (1024 << (segment - 1))) ++segment;
    // Inverse of (a - 256 x segment) << segment, rounding towards zero.
    const int a = (x >> segment) + 256 * segment;
    return static_cast<uint16_t>(std::min(a, 2047));
}

void DvAudioShuffle::write(std::span<uint8_t> frame, DvSystem s, int bits, std::span<const int16_t> pcm,
                           int samples) {
    if (frame.size() < DvLayout::frameSize(s)) return;
    for (int seq = 0; seq < DvLayout::sequences(s); ++seq)
        for (int k = 0; k < static_cast<int>(DvLayout::kAudioBlocksPerSequence); ++k)
            std::fill_n(frame.begin() + static_cast<ptrdiff_t>(audioDataOffset(s, seq, k)),
                        DvLayout::kAudioDataSize, uint8_t{0});
    const int n16 = std::min<int>(samples, static_cast<int>(pcm.size() / 2));
    for (int n = 0; n < n16; ++n) {
        const auto at = sampleBytes(s, bits, n);
        if (!at) continue;
        const int16_t left = pcm[2 * static_cast<size_t>(n)];
        const int16_t right = pcm[2 * static_cast<size_t>(n) + 1];
        if (bits == 12) {
            const uint16_t l = compress12(left), r = compress12(right);
            frame[at->left] = static_cast<uint8_t>(l >> 4);
            frame[at->left + 1] = static_cast<uint8_t>(r >> 4);
            frame[at->left + 2] = static_cast<uint8_t>((l & 0x0F) << 4 | (r & 0x0F));
        } else {
            frame[at->left] = static_cast<uint8_t>(static_cast<uint16_t>(left) >> 8);  // big-endian
            frame[at->left + 1] = static_cast<uint8_t>(left & 0xFF);
            frame[at->right] = static_cast<uint8_t>(static_cast<uint16_t>(right) >> 8);
            frame[at->right + 1] = static_cast<uint8_t>(right & 0xFF);
        }
    }
}

std::vector<int16_t> DvAudioShuffle::read(std::span<const uint8_t> frame, DvSystem s, int bits, int samples) {
    std::vector<int16_t> pcm(2 * static_cast<size_t>(std::max(samples, 0)), 0);
    if (frame.size() < DvLayout::frameSize(s)) return pcm;
    for (int n = 0; n < samples; ++n) {
        const auto at = sampleBytes(s, bits, n);
        if (!at) continue;
        int16_t& left = pcm[2 * static_cast<size_t>(n)];
        int16_t& right = pcm[2 * static_cast<size_t>(n) + 1];
        if (bits == 12) {
            const size_t t = at->left;
            left = expand12(static_cast<uint16_t>(frame[t] << 4 | frame[t + 2] >> 4));
            right = expand12(static_cast<uint16_t>(frame[t + 1] << 4 | (frame[t + 2] & 0x0F)));
        } else {
            left = static_cast<int16_t>(frame[at->left] << 8 | frame[at->left + 1]);
            right = static_cast<int16_t>(frame[at->right] << 8 | frame[at->right + 1]);
        }
    }
    return pcm;
}

}  // namespace streamgen
