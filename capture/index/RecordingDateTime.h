// Recording date and time of the camcorder, as carried by the REC DATE (0x62) and REC TIME
// (0x63) packs of IEC 61834 and the HDV auxiliary data that reuses their BCD layout: field
// decoding, the all-ones "no information" pattern, and conversion to calendar seconds.
#pragma once

#include <cstdint>
#include <optional>

namespace capture {

struct RecDate {
    int year;   // 2000..2099
    int month;  // as coded, 0..19
    int day;    // as coded, 0..39
};

struct RecTime {
    int hour;    // as coded, 0..39
    int minute;  // as coded, 0..79
    int second;  // as coded, 0..79
};

// Day from PC2 (tens bits 5..4), month from PC3 (tens bit 4), year from PC4 (two BCD digits after
// 2000). Nothing when the day or the month is all ones; an all-ones year reads as 2000.
std::optional<RecDate> DecodeRecDate(uint8_t pc2, uint8_t pc3, uint8_t pc4);
// True when the year field carries the all-ones pattern.
constexpr bool IsRecYearUnknown(uint8_t pc4) { return (pc4 & 0x3F) == 0x3F; }

// Seconds from PC2 and minutes from PC3 (tens bits 6..4), hours from PC4 (tens bits 5..4).
// Nothing when any field is all ones.
std::optional<RecTime> DecodeRecTime(uint8_t pc2, uint8_t pc3, uint8_t pc4);

// Local time (the system's time zone and daylight-saving rule) in seconds since 1970. Fields out
// of range are held to the nearest valid value (month and day 0 become 1, month above 12 becomes
// 12, day above 31 becomes 31, hours above 23 become 23, minutes and seconds above 59 become 59).
int64_t MakeRecordingTime(const RecDate& date, const RecTime& time);

// The node time of a pack pair: the recording time when both are valid, else 0.
int64_t RecordingTimeOrZero(const std::optional<RecDate>& date, const std::optional<RecTime>& time);

}  // namespace capture
