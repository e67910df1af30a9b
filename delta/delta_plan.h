#pragma once
// Where each file of a signed release comes from when the program folder
// already holds an earlier one: kept as it is, made by a patch from the
// installed data, or fetched from the package by its local record. Each
// takes the cheapest source by bytes on the wire; the plan is only taken
// when it fetches at most 90% of the package.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sign/release_manifest.h"

enum class ItemSource { Keep, Patch, Fetch };

// Bytes of one file of the release's folder: the package (file "") or a
// patch file.
struct FileStretch {
    std::string file;
    uint64_t first = 0;
    uint64_t length = 0;
};

struct PlannedItem {
    const ManifestItem* item = nullptr;
    ItemSource source = ItemSource::Fetch;
    const ManifestPatch* patch = nullptr;  // with Patch
    FileStretch bytes;                     // what is fetched for it; none with Keep
};

struct DeltaPlan {
    std::vector<PlannedItem> files;  // every file item of the manifest, in its order
    uint64_t cost = 0;               // the bytes fetched
    size_t keep = 0;
    size_t patch = 0;
    size_t fetch = 0;
};

// installed[i]: the item hash of the installed file of manifest.items[i];
// none where there is no such file (or it is a folder's item). An item's
// local record in the package runs from its offset to the next item's (the
// last one's to as far as its header, name, extra field and data reach).
DeltaPlan PlanDelta(const ReleaseManifest& manifest, const std::vector<std::optional<ItemDigest>>& installed);

// For each of manifest.items, whether a patch may be picked for it: where no
// installed hash is needed otherwise (its size differs from the item's), only
// these need one. One pass over the patches, however many items there are.
std::vector<bool> ItemsWithPatches(const ReleaseManifest& manifest);

// False when the plan's bytes on the wire would pass 90% of the package.
bool PlanPays(uint64_t wireBytes, uint64_t packageLength);

// "delta : keep 70, patch 2, fetch 1 : 7.2 MB of 45.0 MB"
std::string PlanLine(const DeltaPlan& plan, uint64_t wireBytes, uint64_t packageLength);

// "delta : the whole package : the plan's 44.1 MB is over 90% of 45.0 MB"
std::string WholePackageLine(uint64_t wireBytes, uint64_t packageLength);
