// Recording date and time fields of IEC 61834 REC DATE / REC TIME packs.
#include "RecordingDateTime.h"

#include <algorithm>
#include <ctime>

#include "DvPacks.h"

namespace capture {
namespace {
// Years are coded as two digits counted from this base, so every decoded year lies from 2000 on.
constexpr int kYearBase = 2000;
}  // namespace

// Only the day or the month can make the date absent; the year never does.
std::optional<RecDate> DecodeRecDate(uint8_t pc2, uint8_t pc3, uint8_t pc4) {
    const auto day = fmt::BcdField(pc2, fmt::kBcdTens2);
    const auto month = fmt::BcdField(pc3, fmt::kBcdTens1);
    if (!day || !month) return std::nullopt;
    // An all-ones year adds nothing and reads as the base year instead of failing the whole date.
    const int year = kYearBase + (IsRecYearUnknown(pc4) ? 0 : fmt::BcdValue(pc4, fmt::kBcdTens4));
    return RecDate{year, *month, *day};
}

// Any single all-ones field makes the whole time absent, so RecordingTimeOrZero then gives 0.
std::optional<RecTime> DecodeRecTime(uint8_t pc2, uint8_t pc3, uint8_t pc4) {
    const auto seconds = fmt::BcdField(pc2, fmt::kBcdTens3);
    const auto minutes = fmt::BcdField(pc3, fmt::kBcdTens3);
    const auto hours = fmt::BcdField(pc4, fmt::kBcdTens2);
    if (!seconds || !minutes || !hours) return std::nullopt;
    return RecTime{*hours, *minutes, *seconds};
}

int64_t MakeRecordingTime(const RecDate& date, const RecTime& time) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    // Clamping keeps mktime from rolling coded values into neighbouring months; for example, month
    // 0 and day 0 become January 1.
    tm.tm_mon = std::clamp(date.month, 1, 12) - 1;
    tm.tm_mday = std::clamp(date.day, 1, 31);
    tm.tm_hour = std::min(time.hour, 23);
    tm.tm_min = std::min(time.minute, 59);
    tm.tm_sec = std::min(time.second, 59);
    // mktime picks the daylight-saving offset for this date itself rather than using a fixed one.
    tm.tm_isdst = -1;  // let the time zone's rule decide
    return static_cast<int64_t>(std::mktime(&tm));
}

int64_t RecordingTimeOrZero(const std::optional<RecDate>& date, const std::optional<RecTime>& time) {
    // A lone date or a lone time gives 0, the node value for no date.
    return date && time ? MakeRecordingTime(*date, *time) : 0;
}

}  // namespace capture
