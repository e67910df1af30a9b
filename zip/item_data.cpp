#include "zip/item_data.h"

#include <algorithm>
#include <cstring>

ItemData::~ItemData() {
    if (streamReady_) inflateEnd(&stream_);
}

void ItemData::Start(ArchiveFile& file, const ItemDataPlace& place) {
    file_ = &file;
    place_ = place;
    inputOffset_ = place.offset;
    inputLeft_ = place.compressedSize;
    outputLeft_ = place.uncompressedSize;
    delivered_ = 0;
    crc_ = crc32_z(0, nullptr, 0);
    pending_ = nullptr;
    pendingSize_ = 0;
    failed_ = false;
    streamEnded_ = false;
    if (!place.deflated) return;
    if (!inflated_) inflated_.reset(new unsigned char[kInflateBufferSize]);  // only ever written before read
    if (streamReady_) {
        failed_ = inflateReset(&stream_) != Z_OK;
    } else {
        stream_ = z_stream{};
        // Zip items hold raw deflate data, without zlib's header and trailer.
        streamReady_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
        failed_ = !streamReady_;
    }
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
}

int ItemData::Read(unsigned char* buffer, size_t size) {
    if (failed_) return -1;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, place_.uncompressedSize - delivered_));
    size_t done = 0;
    while (done < wanted) {
        if (pendingSize_ == 0) {
            if (!Produce()) {
                failed_ = true;
                return -1;
            }
            if (pendingSize_ == 0) break;  // the data stops before the item's end
        }
        const size_t piece = std::min(wanted - done, pendingSize_);
        std::memcpy(buffer + done, pending_, piece);
        pending_ += piece;
        pendingSize_ -= piece;
        done += piece;
    }
    crc_ = crc32_z(crc_, buffer, done);
    delivered_ += done;
    return static_cast<int>(done);
}

bool ItemData::Produce() {
    if (outputLeft_ == 0) return true;
    return place_.deflated ? Inflate() : ProduceStored();
}

// Stored bytes are handed out where they lie in the file's window.
bool ItemData::ProduceStored() {
    if (inputLeft_ == 0) return true;
    size_t available = 0;
    pending_ = file_->View(inputOffset_, static_cast<size_t>(std::min(inputLeft_, outputLeft_)), available);
    if (pending_ == nullptr) return false;  // the file ends, or cannot be read, inside the data
    pendingSize_ = available;
    inputOffset_ += available;
    inputLeft_ -= available;
    outputLeft_ -= available;
    return true;
}

bool ItemData::TakeInput() {
    size_t available = 0;
    const unsigned char* bytes =
        file_->View(inputOffset_, static_cast<size_t>(std::min<uint64_t>(inputLeft_, ArchiveFile::kWindowSize)),
                    available);
    if (bytes == nullptr) return false;
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = static_cast<uInt>(available);
    inputOffset_ += available;
    inputLeft_ -= available;
    return true;
}

// Fills the inflate buffer as far as the data goes, never past the stated size.
bool ItemData::Inflate() {
    if (streamEnded_) return true;
    stream_.next_out = inflated_.get();
    stream_.avail_out = static_cast<uInt>(std::min<uint64_t>(kInflateBufferSize, outputLeft_));
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0 && inputLeft_ > 0 && !TakeInput()) return false;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        // Z_BUF_ERROR: no progress, the compressed bytes ran out.
        if (status != Z_OK) return false;
    }
    pending_ = inflated_.get();
    pendingSize_ = static_cast<size_t>(stream_.next_out - inflated_.get());
    outputLeft_ -= pendingSize_;
    return true;
}
