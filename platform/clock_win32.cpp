// The clock on Windows: the system's time and time-zone rules.

#include "platform/clock.h"

#include <windows.h>

#include "platform/clock_win32_zone.h"
#include "platform/win32_file_time.h"

namespace platform {

namespace {

// The machine's zone with the rules of that year, as the wall clock keeps it.
bool SystemZone(int year, TIME_ZONE_INFORMATION& rules) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (year < 0 || year > 0xFFFF || GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
    // A zone that the registry does not list (one set by hand, or Wine's
    // own for a Unix zone it finds no match for) has its present rules only.
    if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), &zone, &rules) &&
        GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID) {
        return false;
    }
    // Daylight saving switched off: standard time all year.
    if (zone.DynamicDaylightTimeDisabled) rules.StandardDate = rules.DaylightDate = SYSTEMTIME{};
    return true;
}

int64_t FloorDivide(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

}  // namespace

int64_t CurrentTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return SecondsOf(now);
}

bool ToLocalDateTime(int64_t time, LocalDateTime& local) { return ToLocalDateTimeIn(SystemZone, time, local); }

bool FromLocalStandardTime(const LocalDateTime& local, int64_t& time) {
    return FromLocalStandardTimeIn(SystemZone, local, time);
}

bool ToLocalDateTimeIn(ZoneRules zone, int64_t time, LocalDateTime& local) {
    FILETIME moment{};
    SYSTEMTIME utc{}, there{};
    TIME_ZONE_INFORMATION rules{};
    if (!FileTimeOf(time, moment) || !FileTimeToSystemTime(&moment, &utc) || !zone(utc.wYear, rules) ||
        !SystemTimeToTzSpecificLocalTime(&rules, &utc, &there)) {
        return false;
    }
    local.year = there.wYear;
    local.month = there.wMonth;
    local.day = there.wDay;
    local.hour = there.wHour;
    local.minute = there.wMinute;
    local.second = there.wSecond;
    return true;
}

bool FromLocalStandardTimeIn(ZoneRules zone, const LocalDateTime& local, int64_t& time) {
    // Fields beyond their range carry over as mktime's do: day 0 of March
    // is the last of February, month 13 the January after.
    const int64_t months = static_cast<int64_t>(local.year) * 12 + (local.month - 1);
    const int64_t year = FloorDivide(months, 12);
    if (year < 1601 || year > 30827) return false;
    SYSTEMTIME first{};
    first.wYear = static_cast<WORD>(year);
    first.wMonth = static_cast<WORD>(months - year * 12 + 1);
    first.wDay = 1;
    FILETIME start{};
    if (!SystemTimeToFileTime(&first, &start)) return false;
    // The wall-clock reading counted as if it were UTC ...
    const int64_t reading = SecondsOf(start) + (static_cast<int64_t>(local.day) - 1) * 86400 +
                            static_cast<int64_t>(local.hour) * 3600 + static_cast<int64_t>(local.minute) * 60 +
                            local.second;
    // ... then moved by the zone's standard offset in the year it names
    // (UTC = local + bias, in minutes).
    FILETIME named{};
    SYSTEMTIME day{};
    TIME_ZONE_INFORMATION rules{};
    if (!FileTimeOf(reading, named) || !FileTimeToSystemTime(&named, &day) || !zone(day.wYear, rules)) return false;
    time = reading + (static_cast<int64_t>(rules.Bias) + rules.StandardBias) * 60;
    return true;
}

}  // namespace platform
