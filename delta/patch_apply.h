#pragma once
// A patch made in zstd's patch mode: one frame that decodes against the old
// data as its prefix into the new data.

#include <cstdint>
#include <string>

// The largest window a patch may ask for (1 GiB, also in a 32-bit build).
constexpr int kPatchWindowLogMax = 30;

// made becomes the data the patch makes from old; false unless the frame
// decodes whole to exactly size bytes.
bool ApplyPatch(const std::string& old, const std::string& patch, uint64_t size, std::string& made);

// text becomes what one zstd frame holds (the release manifest as publish
// compresses it); false unless the frame states its size, at most limit
// bytes, and decodes whole to it.
bool DecompressFrame(const std::string& frame, size_t limit, std::string& text);
