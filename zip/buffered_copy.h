#pragma once
// How one thread of the unpacking pool moves item data: ISA-L inflates
// straight into one of two large buffers, from which the file is written in
// one piece each. A large item's buffers are written behind, by a helper
// thread, while the next one fills. Everything it needs is made when it is
// made, on the thread that makes it; the inflate state comes with the first
// deflated item. Its memory is fixed: it does not grow with the items.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/archive_file.h"
#include "zip/item_data.h"
#include "zip/item_writer.h"
#include "zip/write_behind.h"

class BufferedCopy : public ItemDataCopy {
public:
    static constexpr size_t kBufferSize = ItemData::kInflateBufferSize;
    // Items of more bytes than this are written behind; below it the hand-over
    // would cost more than it saves.
    static constexpr uint64_t kWriteBehindFrom = 4 * kBufferSize;

    // Reads the archive that first has open, through windows of its own.
    explicit BufferedCopy(const ArchiveFile& first);

    ZipResult Copy(const ItemDataPlace& place, platform::OutputFile& output) override;
    bool Matches() const override { return data_.Matches(); }

private:
    ZipResult CopyPieces(platform::OutputFile& output, ItemRoom room, bool behind);

    ArchiveFile file_;
    ItemData data_;
    std::unique_ptr<unsigned char[]> buffers_[2];
    WriteBehind writer_;  // last: its thread ends before the buffers go
};
