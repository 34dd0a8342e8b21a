// The two video systems of a 25 Mb/s DV stream (IEC 61834-2, SMPTE 314M) as one table: a frame is
// 10 (525/60) or 12 (625/50) DIF sequences of 150 blocks; the header block's DSF bit tells them
// apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DifBlock.h"

namespace fmt {

constexpr size_t kDifBlocksPerSequence = 150;
constexpr size_t kDifSequenceBytes = DifBlock::kSize * kDifBlocksPerSequence;  // 12,000

enum class DvSystem : uint8_t { System525_60, System625_50 };

struct DvProfile {
    DvSystem system;
    int32_t videoSystem;  // as device objects report it: 0 is 525/60, 1 is 625/50
    bool dsf;             // DSF bit of the header block
    uint32_t sequences;   // DIF sequences per frame
    uint32_t frameBytes;
    uint32_t frameRateNum;  // frame rate as a fraction: 30000/1001 or 25/1
    uint32_t frameRateDen;
    int64_t frameNs;          // duration of one frame
    int64_t avgTimePerFrame;  // duration of one frame in 100 ns units, as drivers state it
    uint32_t pictureWidth;
    uint32_t pictureHeight;

    constexpr uint32_t blocks() const { return sequences * static_cast<uint32_t>(kDifBlocksPerSequence); }
    // Whole frames per second, as a time code counts them.
    constexpr uint32_t timecodeFramesPerSecond() const {
        return (frameRateNum + frameRateDen - 1) / frameRateDen;
    }
};

inline constexpr DvProfile kDvProfiles[] = {
    {DvSystem::System525_60, 0, false, 10, 10 * kDifSequenceBytes, 30000, 1001, 1'001'000'000'000 / 30'000,
     333667, 720, 480},
    {DvSystem::System625_50, 1, true, 12, 12 * kDifSequenceBytes, 25, 1, 40'000'000, 400000, 720, 576},
};
static_assert(kDvProfiles[0].frameBytes == 120000 && kDvProfiles[1].frameBytes == 144000);

// The largest DV frame of either system.
constexpr size_t kDvMaxFrameBytes = std::max(kDvProfiles[0].frameBytes, kDvProfiles[1].frameBytes);

// The data rates of DV by the 25 Mb/s channels a frame carries: 25 Mb/s (IEC 61834, SMPTE 314M),
// 50 Mb/s (SMPTE 314M) and 100 Mb/s (SMPTE 370M), whose frames are one, two and four times a
// 25 Mb/s frame.
struct DvDataRate {
    uint32_t megabits;
    uint32_t channels;
    // The smallest frame of the rate: its channels times a 25 Mb/s 525/60 frame.
    constexpr uint32_t minFrameBytes() const { return channels * kDvProfiles[0].frameBytes; }
};
inline constexpr DvDataRate kDvDataRates[] = {{25, 1}, {50, 2}, {100, 4}};
static_assert(kDvDataRates[1].minFrameBytes() == 240000 && kDvDataRates[2].minFrameBytes() == 480000);

// The data rate of a frame this long: the highest whose smallest frame it reaches, else 25 Mb/s.
const DvDataRate& DvDataRateOfFrameBytes(size_t frameBytes);

// The profile of a system; the table holds one row per system, in the enumeration's order.
constexpr const DvProfile& DvProfileFor(DvSystem system) { return kDvProfiles[static_cast<size_t>(system)]; }
static_assert(DvProfileFor(DvSystem::System525_60).system == DvSystem::System525_60 &&
              DvProfileFor(DvSystem::System625_50).system == DvSystem::System625_50);

// Each lookup returns the profile, or nothing for a value no profile has.
const DvProfile* DvProfileOfVideoSystem(int32_t videoSystem);
const DvProfile* DvProfileOfDsf(bool dsf);
const DvProfile* DvProfileOfFrameBytes(size_t frameBytes);

// The profile a frame's first (header) block names by its DSF bit; nothing when the bytes do not
// begin with the header block of sequence 0.
const DvProfile* DvProfileOfHeaderBlock(std::span<const uint8_t> bytes);

}  // namespace fmt
