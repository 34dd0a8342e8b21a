// The packs of IEC 61834-4 that carry time values: time code (0x13), REC DATE (0x62) and REC TIME
// (0x63), built from the values. The HDV auxiliary data reuses their PC1..PC4 layout, the MTRM
// "DVPK" packets with their own pack headers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DifBlock.h"
#include "DvTimeValues.h"

namespace streamgen {

// How a kind of pack appears: with its value, with every field all ones ("no information", as
// a camcorder without a set clock writes), or not at all.
enum class DvPackMode { Value, AllOnes, Absent };

using DvPackData = std::array<uint8_t, 4>;  // PC1..PC4
using DvPack = std::array<uint8_t, 5>;      // PC0 (the pack header), then PC1..PC4

constexpr uint8_t kDvPackTimecode = fmt::kPackTimecode;
constexpr uint8_t kDvPackRecDate = fmt::kPackRecDate;
constexpr uint8_t kDvPackRecTime = fmt::kPackRecTime;
constexpr uint8_t kDvPackNoInfo = fmt::kPackNoInfo;
constexpr DvPack kDvNoInfoPack{kDvPackNoInfo, 0xFF, 0xFF, 0xFF, 0xFF};

// Two BCD digits of 0..99.
constexpr uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// PC1..PC4 of each pack; AllOnes sets every bit. Flags that the values do not give (colour frame,
// drop frame, time zone, day of week, the frames of REC TIME) carry 0 or no information.
DvPackData TimecodePackData(const DvTimecode& tc, DvPackMode mode);
DvPackData RecDatePackData(const DvDateTime& t, DvPackMode mode);
DvPackData RecTimePackData(const DvDateTime& t, DvPackMode mode);

constexpr DvPack MakeDvPack(uint8_t header, const DvPackData& d) { return {header, d[0], d[1], d[2], d[3]}; }

// The time values of one frame and how each kind appears.
struct DvTimePackValues {
    DvTimecode timecode;
    DvPackMode timecodeMode = DvPackMode::Value;
    DvDateTime recDateTime;
    DvPackMode recDateTimeMode = DvPackMode::Value;
};

// The pack headers of the three kinds.
struct DvTimePackHeaders {
    uint8_t timecode;
    uint8_t recDate;
    uint8_t recTime;
};
constexpr DvTimePackHeaders kDvTimePackHeaders{kDvPackTimecode, kDvPackRecDate, kDvPackRecTime};

// The time code pack, then the REC DATE and REC TIME packs, leaving out the kinds that are absent.
std::vector<DvPack> BuildDvTimePacks(const DvTimePackValues& values,
                                     const DvTimePackHeaders& headers = kDvTimePackHeaders);

}  // namespace streamgen
