// The clock on POSIX, in zones set through TZ.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "clock_cases.h"

namespace {

// Gives the POSIX TZ rule for a zone; the test puts it in the environment, and the fixture
// restores the earlier value afterwards. POSIX counts offsets westward, so CET-1 means UTC+1.
const char* Rule(TestZone zone) {
    return zone == TestZone::Utc ? "UTC0" : "CET-1CEST,M3.5.0,M10.5.0/3";
}

class Clock : public testing::TestWithParam<ClockCase> {
protected:
    void SetUp() override {
        const char* zone = getenv("TZ");
        hadZone_ = zone != nullptr;
        // A copy, because the setenv in the test may invalidate the pointer from getenv.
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
    setenv("TZ", Rule(c.zone), 1);
    // Makes the C library take up the changed TZ before the conversions run.
    tzset();
    int64_t seconds = 0;
    ASSERT_TRUE(platform::FromLocalStandardTime(c.standard, seconds));
    EXPECT_EQ(seconds, c.seconds);
    platform::LocalDateTime local;
    ASSERT_TRUE(platform::ToLocalDateTime(seconds, local));
    ExpectSameDateTime(local, c.local);
}

INSTANTIATE_TEST_SUITE_P(Zones, Clock, testing::ValuesIn(kClockCases));

}  // namespace
