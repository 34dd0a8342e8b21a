// DV pack decoding (IEC 61834-4).
#include "DvPacks.h"

#include "DvAudio.h"

#include <algorithm>
#include <array>

namespace fmt {

namespace {

// Channels of a frame by CHN: two audio blocks of one or two channels; the reserved codes read
// as the common two channels.
constexpr std::array<int32_t, 4> kChannelsByChn{2, 4, 2, 2};

constexpr std::array<uint8_t, 4> kNormalSpeeds{0xF8, 0xE4, 0xA0, 0xFF};

}  // namespace

VauxSource DecodeVauxSource(DifPack pack) {
    return {(pack.pc3() & 0x20) != 0, static_cast<uint8_t>(pack.pc3() & 0x1F)};
}

VauxSourceControl DecodeVauxSourceControl(DifPack pack) {
    return {static_cast<uint8_t>(pack.pc2() & 0x07), static_cast<uint8_t>(pack.pc3() & 0x03)};
}

AauxSource DecodeAauxSource(DifPack pack) {
    AauxSource source;
    source.channels = kChannelsByChn[(pack.pc2() >> 5) & 0x03];
    // A code without a rate or a sample size reads as 48 kHz, 16 bits.
    const AauxSourceFields fields = DecodeAauxSourceFields(pack);
    if (const DvAudioRate* rate = DvAudioRateOfSmp(fields.smp)) source.sampleRate = rate->rate;
    if (const int32_t bits = DvQuantisationBits(fields.qu & 0x03)) source.bits = bits;
    return source;
}

bool IsNormalPlaySpeed(uint8_t pc3) {
    return std::find(kNormalSpeeds.begin(), kNormalSpeeds.end(), pc3) != kNormalSpeeds.end();
}

TimecodePackFields DecodeTimecodePack(DifPack pack) {
    return {BcdField(pack.pc1(), kBcdTens2), BcdField(pack.pc2(), kBcdTens3), BcdField(pack.pc3(), kBcdTens3),
            BcdField(pack.pc4(), kBcdTens2)};
}

std::optional<DifPack> FindVauxPack(std::span<const uint8_t> frame, uint8_t packHeader) {
    for (size_t at = 0; at + DifBlock::kSize <= frame.size(); at += DifBlock::kSize) {
        const DifBlock block(frame.subspan(at).first<DifBlock::kSize>());
        if (block.section() != DifSection::Vaux) continue;
        for (size_t i = 0; i < DifBlock::kVauxPacks; ++i)
            if (block.vauxPack(i).pc0() == packHeader) return block.vauxPack(i);
    }
    return std::nullopt;
}

}  // namespace fmt
