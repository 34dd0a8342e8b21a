// DV audio: AAUX source fields, rate and quantisation tables, de-shuffle table, 12-bit code
// (IEC 61834-2 and -4).
#include "DvAudio.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace fmt {

namespace {

// T[d][a]: the sample n (0 .. stride-1) that the shuffling puts into sequence d (of a channel's
// half) and audio block a.
template <DvSystem System>
constexpr auto BuildDeShuffle() {
    // One row per sequence of a channel's half and one column per audio block; each sample n of
    // the first unit step (n below the stride) is placed by DvAudioSamplePlace and written into
    // its cell. For example, 525/60 n = 15 gives sequence (5 + 0) % 5 = 0 and block 0 + 15 / 15 =
    // 1, hence t[0][1] == 15 below.
    std::array<std::array<uint8_t, kDvAudioBlocksPerSequence>, DvAudioSequencesPerChannel(System)> t{};
    for (uint32_t n = 0; n < DvAudioSampleStride(System); ++n) {
        const DvAudioPlace place = DvAudioSamplePlace(System, n);
        t[place.sequence][place.block] = static_cast<uint8_t>(n);
    }
    return t;
}

// Both tables are built at compile time, so the static_asserts check the shuffle formula against
// known cells.
constexpr auto kDeShuffle525 = BuildDeShuffle<DvSystem::System525_60>();
constexpr auto kDeShuffle625 = BuildDeShuffle<DvSystem::System625_50>();
static_assert(kDeShuffle525[0][0] == 0 && kDeShuffle525[0][1] == 15 && kDeShuffle525[0][3] == 10 &&
              kDeShuffle525[0][8] == 35);
static_assert(kDeShuffle625[0][1] == 18 && kDeShuffle625[0][3] == 13 && kDeShuffle625[0][8] == 44);

// 12-bit to 16-bit: the codes in [low, high] map to scale x code + offset.
struct Expand12Row {
    int32_t low;
    int32_t high;
    int32_t scale;
    int32_t offset;
};
constexpr std::array<Expand12Row, 13> kExpand12{{
    {-512, 511, 1, 0},
    {512, 767, 2, -512},
    {768, 1023, 4, -2048},
    {1024, 1279, 8, -6144},
    {1280, 1535, 16, -16384},
    {1536, 1791, 32, -40960},
    {1792, 2047, 64, -98304},
    {-768, -513, 2, 513},
    {-1024, -769, 4, 2051},
    {-1280, -1025, 8, 6151},
    {-1536, -1281, 16, 16399},
    {-1792, -1537, 32, 40991},
    {-2048, -1793, 64, 98367},
}};

}  // namespace

// The shifts and masks follow the bit places listed on AauxSourceFields; PC3 is not read.
AauxSourceFields DecodeAauxSourceFields(DifPack pack) {
    AauxSourceFields f;
    f.afSize = pack.pc1() & 0x3F;
    f.stereoMode = pack.pc2() >> 7;
    f.chn = (pack.pc2() >> 5) & 0x03;
    f.audioMode = pack.pc2() & 0x0F;
    f.smp = (pack.pc4() >> 3) & 0x07;
    f.qu = pack.pc4() & 0x07;
    return f;
}

const DvAudioRate* DvAudioRateOfSmp(uint8_t smp) {
    const auto* row = std::find_if(std::begin(kDvAudioRates), std::end(kDvAudioRates),
                                   [&](const DvAudioRate& r) { return r.smp == smp; });
    return row == std::end(kDvAudioRates) ? nullptr : row;
}

// The rate is matched by value in Hz, not by SMP code, e.g. 625/50 at 48000 gives 1896.
uint32_t DvAudioMinSamples(DvSystem system, int32_t rate) {
    const auto* row = std::find_if(std::begin(kDvAudioRates), std::end(kDvAudioRates),
                                   [&](const DvAudioRate& r) { return r.rate == rate; });
    if (row == std::end(kDvAudioRates)) row = &kDvAudioRates[0];
    return system == DvSystem::System625_50 ? row->minSamples625 : row->minSamples525;
}

int32_t DvQuantisationBits(uint8_t qu) {
    for (const auto& row : kDvQuantisations)
        if (row.qu == qu) return row.bits;
    return 0;
}

uint32_t DvAudioSampleNumber(DvSystem system, uint32_t sequence, uint32_t block, uint32_t unit) {
    // An out-of-range block is clamped to 8, and the sequence is taken modulo the half-frame
    // count, so 525/60 sequence 7 reads row 2. Later unit steps add one stride each: 525/60
    // sequence 0, block 1, unit 2 gives 15 + 45 × 2 = 105.
    block = std::min<uint32_t>(block, kDvAudioBlocksPerSequence - 1);
    if (system == DvSystem::System625_50)
        return kDeShuffle625[sequence % kDeShuffle625.size()][block] + DvAudioSampleStride(system) * unit;
    return kDeShuffle525[sequence % kDeShuffle525.size()][block] + DvAudioSampleStride(system) * unit;
}

int16_t DvExpand12To16(int32_t code) {
    // Rows are searched in order for the one holding the code; for example, 600 gives 2 × 600 −
    // 512 = 688, and −600 gives −1200 + 513 = −687.
    for (const auto& row : kExpand12)
        if (code >= row.low && code <= row.high) return static_cast<int16_t>(row.scale * code + row.offset);
    return 0;  // outside 12 bits: no sample
}

}  // namespace fmt
