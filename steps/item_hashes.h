#pragma once
// Item hashes (BLAKE2b-256, as the release manifest lists them) of files on
// the disk, side by side on the usable cores.

#include <optional>
#include <string>
#include <vector>

#include "sign/package_hash.h"

// The hash of each file at paths[i]; none where it cannot be read whole,
// and none for an empty path (nothing to hash).
std::vector<std::optional<ItemDigest>> HashFiles(const std::vector<std::string>& paths);
