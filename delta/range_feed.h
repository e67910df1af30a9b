#pragma once
// The body of one range request handed, byte by byte in file order, to the
// items it holds: each item's sink is made when its stretch begins and
// finished when it ends; the bytes between stretches are passed over. A
// request resumed after a cut goes on from At().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "delta/item_sinks.h"
#include "delta/range_requests.h"

class RangeFeed {
public:
    using MakeSink = std::function<std::unique_ptr<IItemSink>(const PlannedItem&)>;
    RangeFeed(const RangeRequest& request, const DeltaPlan& plan, MakeSink make);

    // The offset in the file of the next byte the feed takes.
    uint64_t At() const { return at_; }
    bool Done() const { return at_ > request_.last; }
    // The next bytes, from At() on; false once an item has failed (Why).
    bool Add(const unsigned char* data, size_t size);
    std::string Why() const { return why_; }

private:
    bool Fail(const std::string& why);

    const RangeRequest& request_;
    const DeltaPlan& plan_;
    MakeSink make_;
    uint64_t at_;
    size_t next_ = 0;                    // the request's item whose stretch is next or under way
    std::unique_ptr<IItemSink> sink_;    // that item's, once its stretch has begun
    std::string why_;
};
