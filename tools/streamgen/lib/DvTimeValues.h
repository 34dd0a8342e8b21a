// The time code and the recording date and time that synthetic DV and HDV streams carry, and the
// arithmetic that steps them from frame to frame.
#pragma once

#include <cstdint>

namespace streamgen {

struct DvTimecode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
};

struct DvDateTime {
    int year = 2024;  // 2000..2099
    int month = 1;
    int day = 1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// HH:MM:SS:FF within a day, with frames below `rate` (the frames a second the time code counts).
bool IsValidTimecode(const DvTimecode& tc, int rate);
// Frames since 00:00:00:00.
int64_t TimecodeToCount(const DvTimecode& tc, int rate);
// The time code `count` frames after 00:00:00:00, wrapping at 24 hours (either way).
DvTimecode TimecodeFromCount(int64_t count, int rate);

// A calendar date in the years 2000..2099 and a time of day.
bool IsValidDateTime(const DvDateTime& t);
// Seconds since 1970-01-01 00:00:00 of the civil date and time (no time zone), and back.
int64_t CivilSeconds(const DvDateTime& t);
DvDateTime CivilDateTime(int64_t seconds);

}  // namespace streamgen
