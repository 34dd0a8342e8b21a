// Time-code and civil date/time arithmetic of synthetic streams.
#include "DvTimeValues.h"

#include <chrono>

namespace streamgen {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}

bool IsValidTimecode(const DvTimecode& tc, int rate) {
    return tc.hours >= 0 && tc.hours < 24 && tc.minutes >= 0 && tc.minutes < 60 && tc.seconds >= 0 &&
           tc.seconds < 60 && tc.frames >= 0 && tc.frames < rate;
}

int64_t TimecodeToCount(const DvTimecode& tc, int rate) {
    // Example: 01:00:00:00 at 25 fps gives (1 × 60 × 60) × 25 = 90000.
    return ((int64_t{tc.hours} * 60 + tc.minutes) * 60 + tc.seconds) * rate + tc.frames;
}

DvTimecode TimecodeFromCount(int64_t count, int rate) {
    const int64_t day = kSecondsPerDay * rate;
    // The second modulo maps negative counts into the day. At 25 fps, count −1 becomes 2159999,
    // which is 23:59:59:24.
    const int64_t n = (count % day + day) % day;
    return {static_cast<int>(n / (3600 * rate)), static_cast<int>(n / (60 * rate) % 60),
            static_cast<int>(n / rate % 60), static_cast<int>(n % rate)};
}

bool IsValidDateTime(const DvDateTime& t) {
    using namespace std::chrono;
    const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                             day{static_cast<unsigned>(t.day)}};
    // ymd.ok() rejects days the month does not have, such as February 29 in a year that is not a
    // leap year.
    return t.year >= 2000 && t.year <= 2099 && ymd.ok() && t.hours >= 0 && t.hours < 24 && t.minutes >= 0 &&
           t.minutes < 60 && t.seconds >= 0 && t.seconds < 60;
}

int64_t CivilSeconds(const DvDateTime& t) {
    using namespace std::chrono;
    const sys_days days{year{t.year} / month{static_cast<unsigned>(t.month)} /
                        day{static_cast<unsigned>(t.day)}};
    // Days since 1970-01-01 from std::chrono's civil calendar, with no time-zone offset applied.
    return int64_t{days.time_since_epoch().count()} * kSecondsPerDay + t.hours * 3600 + t.minutes * 60 +
           t.seconds;
}

DvDateTime CivilDateTime(int64_t seconds) {
    using namespace std::chrono;
    // Integer division truncates toward zero, so a negative remainder is moved into the previous
    // day. Seconds −1 becomes day −1 with 86399 left, which is 1969-12-31 23:59:59.
    int64_t dayNumber = seconds / kSecondsPerDay, rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --dayNumber;
    }
    const year_month_day ymd{sys_days{days{dayNumber}}};
    return {int(ymd.year()),
            static_cast<int>(unsigned(ymd.month())),
            static_cast<int>(unsigned(ymd.day())),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

}  // namespace streamgen
