#pragma once
// What unpacking a package will write, learnt before anything is written.

#include <cstdint>
#include <string>

// The sum of the items' uncompressed sizes as the directory states them: an
// item never writes more than its entry says, so the sum bounds the whole
// unpacking. False when the archive cannot be opened or an item's lookup fails.
bool PackageSize(const std::string& archivePath, uint64_t& size);
