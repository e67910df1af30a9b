#include "zip/raw_inflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

struct RawInflate::State {
    inflate_state isal;
};

RawInflate::RawInflate() : state_(std::make_unique<State>()) { Reset(); }
RawInflate::~RawInflate() = default;

void RawInflate::Reset() {
    isal_inflate_init(&state_->isal);
    state_->isal.crc_flag = ISAL_DEFLATE;  // the CRC-32 is taken of the output instead
}

void RawInflate::GiveInput(const unsigned char* bytes, size_t size) {
    state_->isal.next_in = const_cast<uint8_t*>(bytes);  // only ever read
    state_->isal.avail_in = static_cast<uint32_t>(size);
}

bool RawInflate::InputTaken() const { return state_->isal.avail_in == 0; }

bool RawInflate::Finished() const { return state_->isal.block_state == ISAL_BLOCK_FINISH; }

// ISA-L holds some input bits back, so it is called again after the last
// input until it makes no more.
bool RawInflate::Inflate(unsigned char* out, size_t size, size_t& made) {
    inflate_state& state = state_->isal;
    state.next_out = out;
    state.avail_out = static_cast<uint32_t>(size);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
        const uint32_t inBefore = state.avail_in;
        const uint32_t outBefore = state.avail_out;
        if (isal_inflate(&state) < 0) return false;
        if (state.avail_in == inBefore && state.avail_out == outBefore) break;  // no further
    }
    made = size - state.avail_out;
    return true;
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
    return crc32_gzip_refl(crc, data, size);
}
