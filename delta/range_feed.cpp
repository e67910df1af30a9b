/*
 * Walks the reply's bytes along the request's items, with at_ as the one position in the file.
 * Chunks may be cut anywhere: a sink stays open between calls until its stretch's last byte, then
 * is finished and next_ moves on. The first failure is kept and refuses all later bytes.
 */
#include "delta/range_feed.h"

#include <algorithm>
#include <utility>

RangeFeed::RangeFeed(const RangeRequest& request, const DeltaPlan& plan, MakeSink make)
    : request_(request), plan_(plan), make_(std::move(make)), at_(request.first) {}

bool RangeFeed::Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    sink_.reset();
    return false;
}

bool RangeFeed::Add(const unsigned char* data, size_t size) {
    if (!why_.empty()) return false;
    // last is inclusive: at 90 with last 99, ten bytes still fit, and none once Done().
    if (size > request_.last + 1 - at_) return Fail("a reply longer than its range");
    while (size > 0) {
        if (next_ == request_.items.size()) {  // past the last item: the range ends with it
            at_ += size;
            return true;
        }
        const FileStretch& stretch = plan_.files[request_.items[next_]].bytes;
        if (at_ < stretch.first) {  // a gap between two items
            const size_t skip = static_cast<size_t>(std::min<uint64_t>(size, stretch.first - at_));
            at_ += skip;
            data += skip;
            size -= skip;
            continue;
        }
        if (!sink_) sink_ = make_(plan_.files[request_.items[next_]]);
        const uint64_t end = stretch.first + stretch.length;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, end - at_));
        // Why() returns its own string, so the reason outlives the sink that Fail destroys.
        if (!sink_->Add(data, take)) return Fail(sink_->Why());
        at_ += take;
        data += take;
        size -= take;
        if (at_ == end) {
            if (!sink_->Finish()) return Fail(sink_->Why());
            sink_.reset();
            ++next_;
        }
    }
    return true;
}
