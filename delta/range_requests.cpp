/*
 * Groups the plan's fetched items by file, sorts each group by offset and sweeps it once, growing
 * the open request or starting another. Requests hold indices into plan.files, so they are of use
 * only with that same plan. When false is returned, requests may hold part of the result.
 */
#include "delta/range_requests.h"

#include <algorithm>
#include <map>

namespace {

// A request grows no further than this, unless one stretch is larger.
uint64_t LargestRequest(uint64_t cost) { return std::max<uint64_t>(cost / 4, 256 * 1024); }

}  // namespace

bool MergeRanges(const DeltaPlan& plan, std::vector<RangeRequest>& requests, uint64_t gap) {
    std::map<std::string, std::vector<size_t>> byFile;
    for (size_t at = 0; at < plan.files.size(); ++at) {
        if (plan.files[at].source != ItemSource::Keep) byFile[plan.files[at].bytes.file].push_back(at);
    }
    // A cost of 4 MiB allows 1 MiB a request; below 1 MiB the floor of 256 KiB holds.
    const uint64_t largest = LargestRequest(plan.cost);
    requests.clear();
    for (auto& [file, items] : byFile) {
        std::sort(items.begin(), items.end(),
                  [&](size_t a, size_t b) { return plan.files[a].bytes.first < plan.files[b].bytes.first; });
        RangeRequest* open = nullptr;
        uint64_t end = 0;  // one past the open request's last byte
        for (const size_t at : items) {
            const FileStretch& bytes = plan.files[at].bytes;
            if (bytes.length == 0) return false;  // nothing to fetch is no record
            // Must come before the gap is taken: with first below end the unsigned subtraction
            // would wrap.
            if (open && bytes.first < end) return false;
            const bool joins = open && bytes.first - end < gap && bytes.first + bytes.length - open->first <= largest;
            if (!joins) {
                requests.push_back({file, bytes.first, 0, {}});
                // push_back may move the requests, so the pointer is taken anew after each one.
                open = &requests.back();
            }
            open->items.push_back(at);
            end = bytes.first + bytes.length;
            open->last = end - 1;
        }
    }
    return true;
}

uint64_t WireBytes(const std::vector<RangeRequest>& requests) {
    uint64_t bytes = 0;
    for (const RangeRequest& request : requests) bytes += request.last - request.first + 1;
    return bytes;
}
