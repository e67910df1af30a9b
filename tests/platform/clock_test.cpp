// Calendar conversions in a fixed time zone with daylight saving.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

#include "platform/clock.h"

namespace {

// Each row carries its own TZ rule, a date read as standard time, the UTC seconds it must become
// and the wall time those seconds must show. The test sets TZ, converts to seconds and back again,
// and the fixture then restores the environment, which the whole process shares.
struct ClockCase {
    const char* what;
    const char* zone;
    platform::LocalDateTime standard;  // read as standard time
    int64_t seconds;                   // calendar seconds, UTC
    platform::LocalDateTime local;     // that moment's local time
};

std::ostream& operator<<(std::ostream& out, const ClockCase& c) { return out << c.what; }

// One hour ahead of UTC, with summer time from the last Sunday of March to that of October; the
// switch back is at 03:00.
constexpr char kCet[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// In the summer row, midnight at UTC+1 is 23:00 UTC on 30 June, and the wall, then at UTC+2, shows
// 01:00.
constexpr ClockCase kCases[] = {
    {"UTC", "UTC0", {2024, 3, 10, 0, 0, 0}, 1710028800, {2024, 3, 10, 0, 0, 0}},
    {"winter", kCet, {2024, 1, 15, 0, 0, 0}, 1705273200, {2024, 1, 15, 0, 0, 0}},
    // Standard midnight in summer is one o'clock by the clock on the wall.
    {"summer", kCet, {2024, 7, 1, 0, 0, 0}, 1719788400, {2024, 7, 1, 1, 0, 0}},
    {"day 0 is the last of the month before", kCet, {2024, 3, 0, 0, 0, 0}, 1709161200,
     {2024, 2, 29, 0, 0, 0}},
};

class Clock : public testing::TestWithParam<ClockCase> {
protected:
    void SetUp() override {
        const char* zone = getenv("TZ");
        // Remembered apart from the value, so that an unset TZ is not restored as an empty one.
        hadZone_ = zone != nullptr;
        if (hadZone_) savedZone_ = zone;
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", savedZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string savedZone_;
};

TEST_P(Clock, ConvertsStandardTimeBothWays) {
    const ClockCase& c = GetParam();
    setenv("TZ", c.zone, 1);
    tzset();
    int64_t seconds = 0;
    ASSERT_TRUE(platform::FromLocalStandardTime(c.standard, seconds));
    EXPECT_EQ(seconds, c.seconds);
    platform::LocalDateTime local;
    // Starts from the seconds just computed, so the second half checks the way back from the
    // first.
    ASSERT_TRUE(platform::ToLocalDateTime(seconds, local));
    EXPECT_EQ(local.year, c.local.year);
    EXPECT_EQ(local.month, c.local.month);
    EXPECT_EQ(local.day, c.local.day);
    EXPECT_EQ(local.hour, c.local.hour);
    EXPECT_EQ(local.minute, c.local.minute);
    EXPECT_EQ(local.second, c.local.second);
}

INSTANTIATE_TEST_SUITE_P(Zones, Clock, testing::ValuesIn(kCases));

}  // namespace
