// Files done of the total on the bar's text: nothing for a quick step, then
// a few times a second.

#include <gtest/gtest.h>

#include "steps/count_progress.h"
#include "support/recording_host.h"

namespace {

TEST(CountProgress, WaitsForAMomentThenRefreshesAFewTimesASecond) {
    using namespace std::chrono;
    RecordingHost host;
    steady_clock::time_point now{};
    CountProgress progress(host, 5000, [&now] { return now; });
    for (uint64_t done = 1; done <= 100; ++done) {  // one item every 10 ms, for a second
        now += milliseconds(10);
        progress.Done(done);
    }
    EXPECT_EQ(host.progressTexts, (std::vector<std::string>{"50 / 5000", "75 / 5000", "100 / 5000"}));
}

}  // namespace
