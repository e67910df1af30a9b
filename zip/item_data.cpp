#include "zip/item_data.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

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
    crc_ = 0;  // crc32_gzip_refl's starting value
    pending_ = nullptr;
    pendingSize_ = 0;
    failed_ = false;
    if (!place.deflated) return;
    if (!state_) state_ = std::make_unique<inflate_state>();
    // Zip items hold raw deflate data, without gzip's or zlib's header and
    // trailer; the CRC-32 is taken of what comes out.
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;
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
    crc_ = crc32_gzip_refl(crc_, out, made);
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
    state_->next_in = const_cast<uint8_t*>(bytes);  // only ever read
    state_->avail_in = static_cast<uint32_t>(available);
    inputOffset_ += available;
    inputLeft_ -= available;
    return true;
}

// Fills out as far as the stream goes; a stream that ends, or whose
// compressed bytes run out, makes fewer bytes. ISA-L holds some input bits
// back, so it is called again after the last input until it makes no more.
bool ItemData::Inflate(unsigned char* out, size_t size, size_t& made) {
    inflate_state& state = *state_;
    state.next_out = out;
    state.avail_out = static_cast<uint32_t>(size);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_in == 0 && inputLeft_ > 0 && !TakeInput()) return false;
        const uint32_t inBefore = state.avail_in;
        const uint32_t outBefore = state.avail_out;
        if (isal_inflate(&state) < 0) return false;  // an invalid block, symbol or distance
        if (state.avail_in == inBefore && state.avail_out == outBefore) break;  // no further
    }
    made = size - state.avail_out;
    return true;
}
