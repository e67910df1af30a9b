/*
 * Converts between calendar seconds and local date fields with the C library's time zone rules.
 * Both conversions write their output only on success.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

int64_t CurrentTime() { return static_cast<int64_t>(time(nullptr)); }

bool ToLocalDateTime(int64_t time, LocalDateTime& local) {
    const time_t moment = static_cast<time_t>(time);
    struct tm broken {};
    if (localtime_r(&moment, &broken) == nullptr) return false;
    // tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    local.year = broken.tm_year + 1900;
    local.month = broken.tm_mon + 1;
    local.day = broken.tm_mday;
    local.hour = broken.tm_hour;
    local.minute = broken.tm_min;
    local.second = broken.tm_sec;
    return true;
}

bool FromLocalStandardTime(const LocalDateTime& local, int64_t& time) {
    struct tm broken {};
    broken.tm_year = local.year - 1900;
    broken.tm_mon = local.month - 1;
    broken.tm_mday = local.day;
    broken.tm_hour = local.hour;
    broken.tm_min = local.minute;
    broken.tm_sec = local.second;
    // Flag 0 makes mktime read the fields as standard time even in summer, so where clocks go
    // forward an hour, a July 12:00 yields the moment they show 13:00.
    broken.tm_isdst = 0;
    // -1 is also a valid moment; mktime fills tm_wday only when it succeeds.
    broken.tm_wday = -1;
    const time_t moment = mktime(&broken);
    if (moment == static_cast<time_t>(-1) && broken.tm_wday == -1) return false;
    time = static_cast<int64_t>(moment);
    return true;
}

}  // namespace platform
