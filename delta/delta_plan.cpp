#include "delta/delta_plan.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// A local header's fixed part; the name and the extra field follow it.
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kMostExtraField = 0xFFFF;
constexpr uint64_t kMostDataDescriptor = 24;  // zip64's

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Where each item's local record ends, by its offset: the next record's
// start, or for the last one as far as it can reach within the package.
std::vector<uint64_t> RecordEnds(const ReleaseManifest& manifest) {
    std::vector<uint64_t> starts;
    for (const ManifestItem& item : manifest.items) starts.push_back(item.offset);
    std::sort(starts.begin(), starts.end());
    std::vector<uint64_t> ends;
    for (const ManifestItem& item : manifest.items) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), item.offset);
        uint64_t end = item.offset + kLocalHeaderSize + item.path.size() + kMostExtraField + item.compressedSize +
                       kMostDataDescriptor;
        if (next != starts.end()) end = std::min(end, *next);
        ends.push_back(std::min(end, manifest.packageLength));
    }
    return ends;
}

}  // namespace

std::vector<bool> ItemsWithPatches(const ReleaseManifest& manifest) {
    std::vector<bool> patched(manifest.items.size(), false);
    for (const ManifestPatch& patch : manifest.patches) {
        if (patch.item < patched.size()) patched[patch.item] = true;
    }
    return patched;
}

DeltaPlan PlanDelta(const ReleaseManifest& manifest, const std::vector<std::optional<ItemDigest>>& installed) {
    std::multimap<size_t, const ManifestPatch*> patches;
    for (const ManifestPatch& patch : manifest.patches) patches.emplace(patch.item, &patch);
    const std::vector<uint64_t> ends = RecordEnds(manifest);
    DeltaPlan plan;
    for (size_t at = 0; at < manifest.items.size(); ++at) {
        const ManifestItem& item = manifest.items[at];
        if (item.IsFolder()) continue;
        PlannedItem planned;
        planned.item = &item;
        const std::optional<ItemDigest>& have = at < installed.size() ? installed[at] : std::nullopt;
        const uint64_t start = std::min(item.offset, ends[at]);
        planned.bytes = {"", start, ends[at] - start};
        if (have && *have == item.hash) {
            planned.source = ItemSource::Keep;
            planned.bytes = {};
            ++plan.keep;
            plan.files.push_back(planned);
            continue;
        }
        if (have) {
            const auto range = patches.equal_range(at);
            for (auto found = range.first; found != range.second; ++found) {
                const ManifestPatch& patch = *found->second;
                if (patch.oldHash == *have && patch.length < planned.bytes.length) {
                    planned.source = ItemSource::Patch;
                    planned.patch = &patch;
                    planned.bytes = {patch.file, patch.offset, patch.length};
                }
            }
        }
        ++(planned.source == ItemSource::Patch ? plan.patch : plan.fetch);
        plan.cost += planned.bytes.length;
        plan.files.push_back(planned);
    }
    return plan;
}

bool PlanPays(uint64_t wireBytes, uint64_t packageLength) {
    return static_cast<long double>(wireBytes) <= 0.9L * static_cast<long double>(packageLength);
}

std::string PlanLine(const DeltaPlan& plan, uint64_t wireBytes, uint64_t packageLength) {
    return "delta : keep " + std::to_string(plan.keep) + ", patch " + std::to_string(plan.patch) + ", fetch " +
           std::to_string(plan.fetch) + " : " + Megabytes(wireBytes) + " of " + Megabytes(packageLength);
}

std::string WholePackageLine(uint64_t wireBytes, uint64_t packageLength) {
    return "delta : the whole package : the plan's " + Megabytes(wireBytes) + " is over 90% of " +
           Megabytes(packageLength);
}
