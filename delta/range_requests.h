#pragma once
// The plan's bytes as single-range requests: neighbouring stretches of one
// file whose gap is under 64 KiB go in one request (the gap's bytes are
// fetched and passed over), never a multi-range one.

#include <cstdint>
#include <string>
#include <vector>

#include "delta/delta_plan.h"

constexpr uint64_t kMergeGap = 64 * 1024;

struct RangeRequest {
    std::string file;           // "" for the package
    uint64_t first = 0;
    uint64_t last = 0;          // inclusive, as a Range header has it
    std::vector<size_t> items;  // indices into the plan's files, in the order of their bytes
};

// Requests up to about a quarter of the plan's bytes each, so that several
// can be in flight; false when two stretches of one file overlap (a
// manifest that does not describe its files).
bool MergeRanges(const DeltaPlan& plan, std::vector<RangeRequest>& requests, uint64_t gap = kMergeGap);

// The bytes the requests fetch, their gaps included.
uint64_t WireBytes(const std::vector<RangeRequest>& requests);
