// The floor under a transfer's rate, on a clock the test sets: each row the
// bytes at each second read, and whether the transfer still holds then.

#include "net/transfer_floor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = TransferFloor::Clock;

struct Read {
    int second;
    uint64_t total;
    bool holds;
};

struct FloorCase {
    const char* name;
    uint64_t startTotal;
    std::vector<Read> reads;
};

void PrintTo(const FloorCase& row, std::ostream* out) { *out << row.name; }

class TransferFloorCases : public testing::TestWithParam<FloorCase> {};

TEST_P(TransferFloorCases, HoldsUntilAWindowBringsTooLittle) {
    const Clock::time_point start{};
    TransferFloor floor(GetParam().startTotal, start);
    for (const Read& read : GetParam().reads) {
        EXPECT_EQ(floor.Holds(read.total, start + std::chrono::seconds(read.second)), read.holds)
            << "at " << read.second << " s, " << read.total << " bytes";
    }
}

constexpr uint64_t kWindowBytes = TransferFloor::kBytesPerWindow;

INSTANTIATE_TEST_SUITE_P(
    Rates, TransferFloorCases,
    testing::Values(
        // 200 B/s: fine until the first window has passed, then too slow.
        FloorCase{"Drip", 0, {{10, 2000, true}, {29, 5800, true}, {30, 6000, false}}},
        // 1 KiB/s exactly, window after window.
        FloorCase{"AtTheFloor", 0, {{30, kWindowBytes, true}, {60, 2 * kWindowBytes, true}}},
        // A fast start does not pay for a slow window later.
        FloorCase{"FastThenSlow", 0, {{30, 100 * kWindowBytes, true}, {60, 100 * kWindowBytes + 10, false}}},
        // A resumed transfer's earlier bytes do not count for this one.
        FloorCase{"ResumedCountsItsOwnBytes", 5 * kWindowBytes, {{30, 5 * kWindowBytes + 100, false}}}),
    [](const testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

}  // namespace
