#pragma once
// What the bytes of one planned item become as they arrive: the file below
// the tree, written, hashed and checked against the manifest's item. A
// fetched item's local record is inflated as it comes; a patch is gathered
// whole, checked, and applied to the installed file's data. A sink that
// fails says why and leaves no file.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "delta/delta_plan.h"

class IItemSink {
public:
    virtual ~IItemSink() = default;
    // The next bytes of the item's stretch; false once it has failed.
    virtual bool Add(const unsigned char* data, size_t size) = 0;
    // After the stretch's last byte: the file is complete and its item's.
    virtual bool Finish() = 0;
    // Why it failed, for the fallback's log line.
    virtual std::string Why() const = 0;
};

// The most memory the patches being applied hold at once (their old and new
// data): one alone may pass it, others wait until it is given back.
class PatchRoom {
public:
    static constexpr uint64_t kRoom = 160ull * 1024 * 1024;
    void Take(uint64_t bytes);
    void Give(uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable given_;
    uint64_t taken_ = 0;
};

// Patches for items larger than this are passed over: their old and new
// data are both held in memory.
constexpr uint64_t kMostPatchedSize = 256ull * 1024 * 1024;

// planned's file below tree (its item's path), from its local record in the package.
std::unique_ptr<IItemSink> RecordSink(const PlannedItem& planned, const std::string& tree);

// planned's file below tree, from its patch and the installed file at installed.
std::unique_ptr<IItemSink> PatchSink(const PlannedItem& planned, const std::string& tree, const std::string& installed,
                                     PatchRoom& room);

// Whether an item's path may be written below the tree as it stands.
bool PlainItemPath(const std::string& path);
