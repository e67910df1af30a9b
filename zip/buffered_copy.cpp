#include "zip/buffered_copy.h"

BufferedCopy::BufferedCopy(const ArchiveFile& first) {
    file_.OpenBeside(first);
    // Left unset: a page costs memory only once an item is made into it.
    for (auto& buffer : buffers_) buffer.reset(new unsigned char[kBufferSize]);
}

ZipResult BufferedCopy::Copy(const ItemDataPlace& place, platform::OutputFile& output) {
    data_.Start(file_, place);
    const bool behind = place.uncompressedSize > kWriteBehindFrom;
    const ZipResult result = CopyPieces(output, ItemRoom(place), behind);
    // Every piece handed over is written (or failed) before the file closes.
    if (behind && !writer_.Finish() && result == ZIP_OK) return ZIP_ERR_WRITE;
    return result;
}

// The end flag comes with the fill that makes the last bytes, or with a fill
// when none are left (an empty item).
ZipResult BufferedCopy::CopyPieces(platform::OutputFile& output, ItemRoom room, bool behind) {
    for (int which = 0;; which ^= 1) {
        unsigned char* const buffer = buffers_[which].get();
        const int count = data_.Fill(buffer, kBufferSize);
        const bool end = data_.AtEnd();
        if (count < 0) return ZIP_ERR_INFLATE;
        if (!room.Takes(count)) return ZIP_ERR_INFLATE;  // longer than stated
        if (count > 0) {
            const size_t size = static_cast<size_t>(count);
            if (!(behind ? writer_.Hand(output, buffer, size) : output.Write(buffer, size))) return ZIP_ERR_WRITE;
        }
        if (end) return ZIP_OK;
        if (count == 0) return ZIP_ERR_INFLATE;  // the data stops before the item's end
    }
}
