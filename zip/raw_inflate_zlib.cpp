/*
 * Inflates raw deflate data through one zlib stream that is reused from item to item. Reset comes
 * before each new stream; then GiveInput and Inflate alternate until Finished, with zlib keeping
 * its place in the caller's input between calls.
 */
#include "zip/raw_inflate.h"

#include <zlib.h>

#include <climits>

struct RawInflate::State {
    // Zeroed so that zlib finds null allocator hooks and uses its own.
    z_stream z{};
    bool finished = false;
};

RawInflate::RawInflate() : state_(std::make_unique<State>()) {
    // -15: raw deflate with the largest window, as zip items are written.
    if (inflateInit2(&state_->z, -15) != Z_OK) throw std::bad_alloc();
}

RawInflate::~RawInflate() { inflateEnd(&state_->z); }

void RawInflate::Reset() {
    // Keeps zlib's allocations but leaves the input fields alone, hence the clearing below.
    inflateReset(&state_->z);
    state_->z.next_in = nullptr;
    state_->z.avail_in = 0;
    state_->finished = false;
}

void RawInflate::GiveInput(const unsigned char* bytes, size_t size) {
    state_->z.next_in = const_cast<Bytef*>(bytes);  // only ever read
    state_->z.avail_in = static_cast<uInt>(size);
}

bool RawInflate::InputTaken() const { return state_->z.avail_in == 0; }

bool RawInflate::Finished() const { return state_->finished; }

bool RawInflate::Inflate(unsigned char* out, size_t size, size_t& made) {
    z_stream& z = state_->z;
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    // Once finished, zlib is not called again, so later calls make 0 bytes and succeed.
    while (z.avail_out > 0 && !state_->finished) {
        const uInt inBefore = z.avail_in;
        const uInt outBefore = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            state_->finished = true;
        } else if (result == Z_BUF_ERROR) {
            break;  // needs more input than was given
        } else if (result != Z_OK) {
            return false;
        }
        if (z.avail_in == inBefore && z.avail_out == outBefore) break;  // no further
    }
    made = size - z.avail_out;
    return true;
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
    while (size > 0) {
        // zlib counts in uInt, so 5 GiB goes as 4294967295 bytes, then 1073741825, with crc
        // carried over.
        const uInt piece = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
}
