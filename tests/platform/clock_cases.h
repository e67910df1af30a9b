#pragma once
// Calendar conversions in fixed time zones, the same cases for every
// system: each system's test puts the zone in place its own way.

#include <cstdint>
#include <ostream>

#include "platform/clock.h"

enum class TestZone {
    Utc,
    CentralEurope,  // UTC+1, summer time from the last Sunday of March 02:00 to that of October 03:00
};

struct ClockCase {
    const char* what;
    TestZone zone;
    platform::LocalDateTime standard;  // read as standard time
    int64_t seconds;                   // calendar seconds, UTC
    platform::LocalDateTime local;     // that moment's local time
};

inline std::ostream& operator<<(std::ostream& out, const ClockCase& c) { return out << c.what; }

constexpr ClockCase kClockCases[] = {
    {"UTC", TestZone::Utc, {2024, 3, 10, 0, 0, 0}, 1710028800, {2024, 3, 10, 0, 0, 0}},
    {"winter", TestZone::CentralEurope, {2024, 1, 15, 0, 0, 0}, 1705273200, {2024, 1, 15, 0, 0, 0}},
    // Standard midnight in summer is one o'clock by the clock on the wall.
    {"summer", TestZone::CentralEurope, {2024, 7, 1, 0, 0, 0}, 1719788400, {2024, 7, 1, 1, 0, 0}},
    {"day 0 is the last of the month before", TestZone::CentralEurope, {2024, 3, 0, 0, 0, 0}, 1709161200,
     {2024, 2, 29, 0, 0, 0}},
    {"month 13 is January after", TestZone::Utc, {2023, 13, 1, 12, 0, 0}, 1704110400, {2024, 1, 1, 12, 0, 0}},
    // 02:30 on the last Sunday of March is no time on the wall; as standard
    // time it is 01:30 UTC, which the wall shows as 03:30.
    {"the hour summer time skips", TestZone::CentralEurope, {2024, 3, 31, 2, 30, 0}, 1711848600,
     {2024, 3, 31, 3, 30, 0}},
    {"before 1970", TestZone::CentralEurope, {1969, 12, 31, 23, 0, 0}, -7200, {1969, 12, 31, 23, 0, 0}},
};

inline void ExpectSameDateTime(const platform::LocalDateTime& got, const platform::LocalDateTime& want) {
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
}
