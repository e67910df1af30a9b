#pragma once
// Raw deflate data (zip's method 8, without gzip's or zlib's header and
// trailer) inflated into the caller's buffer, and the CRC-32 of what comes
// out. ISA-L does it where it builds; zlib, with identical results, where it
// does not (CMake picks one file).

#include <cstddef>
#include <cstdint>
#include <memory>

class RawInflate {
public:
    RawInflate();
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // Starts a new stream; the state is kept for the next one.
    void Reset();
    // The next compressed bytes; they must stay until all are taken.
    void GiveInput(const unsigned char* bytes, size_t size);
    bool InputTaken() const;
    // Fills out as far as the input goes: false on invalid data (a bad block,
    // symbol or distance); made tells how much came out, none once the
    // stream has ended or the given input is used up.
    bool Inflate(unsigned char* out, size_t size, size_t& made);
    bool Finished() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// crc-32 of data continued from crc (0 to begin).
uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size);
