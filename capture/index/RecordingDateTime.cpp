// Recording date and time fields of IEC 61834 REC DATE / REC TIME packs.
#include "RecordingDateTime.h"

#include <algorithm>
#include <ctime>

namespace capture {
namespace {

// A BCD field: units in bits 3..0, tens in the bits of tensMask above them. Nothing when every
// bit of the field is set (the packs' "no information").
std::optional<int> bcdField(uint8_t byte, uint8_t tensMask) {
    const uint8_t fieldMask = static_cast<uint8_t>(tensMask | 0x0F);
    if ((byte & fieldMask) == fieldMask) return std::nullopt;
    return ((byte & tensMask) >> 4) * 10 + (byte & 0x0F);
}

constexpr uint8_t kTens1Bit = 0x10;   // month
constexpr uint8_t kTens2Bits = 0x30;  // day, hours
constexpr uint8_t kTens3Bits = 0x70;  // minutes, seconds
constexpr int kYearBase = 2000;

}  // namespace

std::optional<RecDate> DecodeRecDate(uint8_t pc2, uint8_t pc3, uint8_t pc4) {
    const auto day = bcdField(pc2, kTens2Bits);
    const auto month = bcdField(pc3, kTens1Bit);
    if (!day || !month) return std::nullopt;
    const int year = IsRecYearUnknown(pc4) ? kYearBase : kYearBase + (pc4 >> 4) * 10 + (pc4 & 0x0F);
    return RecDate{year, *month, *day};
}

std::optional<RecTime> DecodeRecTime(uint8_t pc2, uint8_t pc3, uint8_t pc4) {
    const auto seconds = bcdField(pc2, kTens3Bits);
    const auto minutes = bcdField(pc3, kTens3Bits);
    const auto hours = bcdField(pc4, kTens2Bits);
    if (!seconds || !minutes || !hours) return std::nullopt;
    return RecTime{*hours, *minutes, *seconds};
}

int64_t MakeRecordingTime(const RecDate& date, const RecTime& time) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = std::clamp(date.month, 1, 12) - 1;
    tm.tm_mday = std::clamp(date.day, 1, 31);
    tm.tm_hour = std::min(time.hour, 23);
    tm.tm_min = std::min(time.minute, 59);
    tm.tm_sec = std::min(time.second, 59);
    tm.tm_isdst = -1;  // let the time zone's rule decide
    return static_cast<int64_t>(std::mktime(&tm));
}

int64_t RecordingTimeOrZero(const std::optional<RecDate>& date, const std::optional<RecTime>& time) {
    return date && time ? MakeRecordingTime(*date, *time) : 0;
}

}  // namespace capture
