// The clock on Windows: the conversions in zones given by their rules, and
// the system's own zone against the system's clock.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "clock_cases.h"
#include "platform/clock_win32_zone.h"

namespace {

bool UtcRules(int, TIME_ZONE_INFORMATION& rules) {
    rules = TIME_ZONE_INFORMATION{};
    return true;
}

// As the registry's "W. Europe Standard Time" has them: UTC = local + bias.
bool CentralEuropeRules(int, TIME_ZONE_INFORMATION& rules) {
    rules = TIME_ZONE_INFORMATION{};
    rules.Bias = -60;
    rules.DaylightBias = -60;
    rules.StandardDate = SYSTEMTIME{0, 10, 0, 5, 3, 0, 0, 0};  // October, Sunday, the last, 03:00
    rules.DaylightDate = SYSTEMTIME{0, 3, 0, 5, 2, 0, 0, 0};   // March, Sunday, the last, 02:00
    return true;
}

platform::ZoneRules Rules(TestZone zone) { return zone == TestZone::Utc ? UtcRules : CentralEuropeRules; }

class Clock : public testing::TestWithParam<ClockCase> {};

TEST_P(Clock, ConvertsStandardTimeBothWays) {
    const ClockCase& c = GetParam();
    int64_t seconds = 0;
    ASSERT_TRUE(platform::FromLocalStandardTimeIn(Rules(c.zone), c.standard, seconds));
    EXPECT_EQ(seconds, c.seconds);
    platform::LocalDateTime local;
    ASSERT_TRUE(platform::ToLocalDateTimeIn(Rules(c.zone), seconds, local));
    ExpectSameDateTime(local, c.local);
}

INSTANTIATE_TEST_SUITE_P(Zones, Clock, testing::ValuesIn(kClockCases));

TEST(ClockRange, RefusesWhatFileTimesCannotHold) {
    int64_t seconds = 0;
    EXPECT_FALSE(platform::FromLocalStandardTimeIn(UtcRules, {1600, 12, 31, 0, 0, 0}, seconds));
    platform::LocalDateTime local;
    EXPECT_FALSE(platform::ToLocalDateTimeIn(UtcRules, -11644473601, local));  // before 1601
    const auto noRules = [](int, TIME_ZONE_INFORMATION&) { return false; };
    EXPECT_FALSE(platform::FromLocalStandardTimeIn(noRules, {2024, 1, 1, 0, 0, 0}, seconds));
    EXPECT_FALSE(platform::ToLocalDateTimeIn(noRules, 0, local));
}

// A local date and time as a count of seconds, for ordering readings.
int64_t Reading(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(year);
    fields.wMonth = static_cast<WORD>(month);
    fields.wDay = static_cast<WORD>(day);
    fields.wHour = static_cast<WORD>(hour);
    fields.wMinute = static_cast<WORD>(minute);
    fields.wSecond = static_cast<WORD>(second);
    FILETIME counted{};
    EXPECT_TRUE(SystemTimeToFileTime(&fields, &counted));
    return static_cast<int64_t>((static_cast<uint64_t>(counted.dwHighDateTime) << 32 | counted.dwLowDateTime) /
                                10000000);
}

int64_t Reading(const platform::LocalDateTime& local) {
    return Reading(local.year, local.month, local.day, local.hour, local.minute, local.second);
}

// The system's zone, whatever it is, against the system's own clock: the
// wall clock, read between two moments, shows a time between theirs.
TEST(SystemClock, NowIsTheWallClocksTime) {
    const int64_t before = platform::CurrentTime();
    SYSTEMTIME wall{};
    GetLocalTime(&wall);
    const int64_t after = platform::CurrentTime();
    platform::LocalDateTime first, last;
    ASSERT_TRUE(platform::ToLocalDateTime(before, first));
    ASSERT_TRUE(platform::ToLocalDateTime(after, last));
    const int64_t shown = Reading(wall.wYear, wall.wMonth, wall.wDay, wall.wHour, wall.wMinute, wall.wSecond);
    EXPECT_LE(Reading(first), shown);
    EXPECT_LE(shown, Reading(last));

    // A moment's local time read as standard time lies the zone's daylight
    // saving (when it is in force) away from the moment.
    TIME_ZONE_INFORMATION zone{};
    const bool daylight = GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT;
    int64_t asStandard = 0;
    ASSERT_TRUE(platform::FromLocalStandardTime(first, asStandard));
    const int64_t saving = daylight ? -static_cast<int64_t>(zone.DaylightBias - zone.StandardBias) * 60 : 0;
    EXPECT_EQ(asStandard - saving, before);
}

}  // namespace
