#include "zip/item_data.h"

#include <algorithm>
#include <cstring>

ItemData::ItemData() = default;
ItemData::~ItemData() = default;

void ItemData::Start(ArchiveFile& file, const ItemDataPlace& place) {
    file_ = &file;
    place_ = place;
    inputOffset_ = place.offset;
    inputLeft_ = place.compressedSize;
    produced_ = 0;
    delivered_ = 0;
    crc_ = 0;
    pending_ = nullptr;
    pendingSize_ = 0;
    failed_ = false;
    if (!place.deflated) return;
    if (!inflate_) inflate_ = std::make_unique<RawInflate>();
    inflate_->Reset();
}

int ItemData::Read(unsigned char* buffer, size_t size) {
    if (failed_) return -1;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, place_.uncompressedSize - delivered_));
    size_t done = 0;
    while (done < wanted) {
        if (pendingSize_ == 0) {
            if (!ahead_) ahead_.reset(new unsigned char[kInflateBufferSize]);  // only ever written before read
            size_t made = 0;
            if (!Produce(ahead_.get(), kInflateBufferSize, made)) return -1;
            if (made == 0) break;  // the data stops before the item's end
            pending_ = ahead_.get();
            pendingSize_ = made;
        }
        const size_t piece = std::min(wanted - done, pendingSize_);
        std::memcpy(buffer + done, pending_, piece);
        pending_ += piece;
        pendingSize_ -= piece;
        done += piece;
    }
    delivered_ += done;
    return static_cast<int>(done);
}

int ItemData::Fill(unsigned char* buffer, size_t size) {
    if (failed_) return -1;
    size_t made = 0;
    if (!Produce(buffer, size, made)) return -1;
    delivered_ += made;
    return static_cast<int>(made);
}

// Never past the stated size, whatever the stream would give.
bool ItemData::Produce(unsigned char* out, size_t size, size_t& made) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, place_.uncompressedSize - produced_));
    made = 0;
    if (wanted > 0 && !(place_.deflated ? Inflate(out, wanted, made) : CopyStored(out, wanted, made))) {
        failed_ = true;
        return false;
    }
    crc_ = Crc32(crc_, out, made);
    produced_ += made;
    return true;
}

bool ItemData::CopyStored(unsigned char* out, size_t size, size_t& made) {
    while (made < size && inputLeft_ > 0) {
        size_t available = 0;
        const unsigned char* bytes =
            file_->View(inputOffset_, static_cast<size_t>(std::min<uint64_t>(inputLeft_, size - made)), available);
        if (bytes == nullptr) return false;  // the file ends, or cannot be read, inside the data
        std::memcpy(out + made, bytes, available);
        made += available;
        inputOffset_ += available;
        inputLeft_ -= available;
    }
    return true;
}

bool ItemData::TakeInput() {
    size_t available = 0;
    const unsigned char* bytes =
        file_->View(inputOffset_, static_cast<size_t>(std::min<uint64_t>(inputLeft_, ArchiveFile::kWindowSize)),
                    available);
    if (bytes == nullptr) return false;
    inflate_->GiveInput(bytes, available);
    inputOffset_ += available;
    inputLeft_ -= available;
    return true;
}

// Fills out as far as the stream goes; a stream that ends, or whose
// compressed bytes run out, makes fewer bytes.
bool ItemData::Inflate(unsigned char* out, size_t size, size_t& made) {
    made = 0;
    while (made < size && !inflate_->Finished()) {
        if (inflate_->InputTaken() && inputLeft_ > 0 && !TakeInput()) return false;
        size_t piece = 0;
        if (!inflate_->Inflate(out + made, size - made, piece)) return false;  // invalid data
        made += piece;
        // Stuck on the input given, or no input left to give: no further.
        if (piece == 0 && (!inflate_->InputTaken() || inputLeft_ == 0)) break;
    }
    return true;
}
