// Time-code and recording date/time packs (IEC 61834-4).
#include "DvPackBuilder.h"

namespace streamgen {

namespace {
constexpr DvPackData kAllOnes{0xFF, 0xFF, 0xFF, 0xFF};
constexpr int kYearBase = 2000;
}  // namespace

DvPackData TimecodePackData(const DvTimecode& tc, DvPackMode mode) {
    if (mode == DvPackMode::AllOnes) return kAllOnes;
    // Colour-frame, drop-frame, biphase and binary-group flags are left 0.
    return {ToBcd(tc.frames), ToBcd(tc.seconds), ToBcd(tc.minutes), ToBcd(tc.hours)};
}

DvPackData RecDatePackData(const DvDateTime& t, DvPackMode mode) {
    if (mode == DvPackMode::AllOnes) return kAllOnes;
    // PC1 time zone and PC3 day of week: no information.
    return {0xFF, static_cast<uint8_t>(0xC0 | ToBcd(t.day)), static_cast<uint8_t>(0xE0 | ToBcd(t.month)),
            ToBcd(t.year - kYearBase)};
}

DvPackData RecTimePackData(const DvDateTime& t, DvPackMode mode) {
    if (mode == DvPackMode::AllOnes) return kAllOnes;
    // PC1 (frames): no information.
    return {0xFF, static_cast<uint8_t>(0x80 | ToBcd(t.seconds)),
            static_cast<uint8_t>(0x80 | ToBcd(t.minutes)), static_cast<uint8_t>(0xC0 | ToBcd(t.hours))};
}

std::vector<DvPack> BuildDvTimePacks(const DvTimePackValues& v, const DvTimePackHeaders& headers) {
    std::vector<DvPack> packs;
    if (v.timecodeMode != DvPackMode::Absent)
        packs.push_back(MakeDvPack(headers.timecode, TimecodePackData(v.timecode, v.timecodeMode)));
    if (v.recDateTimeMode != DvPackMode::Absent) {
        packs.push_back(MakeDvPack(headers.recDate, RecDatePackData(v.recDateTime, v.recDateTimeMode)));
        packs.push_back(MakeDvPack(headers.recTime, RecTimePackData(v.recDateTime, v.recDateTimeMode)));
    }
    return packs;
}

}  // namespace streamgen
