// The plan over installed hashes, and its single-range requests.

#include "delta/delta_plan.h"
#include "delta/range_requests.h"

#include <gtest/gtest.h>

namespace {

ItemDigest Digest(uint8_t value) {
    ItemDigest digest{};
    digest.fill(value);
    return digest;
}

// Three files with records of 1000 bytes each, back to back, then a folder.
ReleaseManifest Release() {
    ReleaseManifest manifest;
    manifest.packageLength = 3500;
    for (int at = 0; at < 3; ++at) {
        ManifestItem item;
        item.path = "f" + std::to_string(at);
        item.hash = Digest(static_cast<uint8_t>(10 + at));
        item.offset = 1000u * static_cast<unsigned>(at);
        item.compressedSize = 900;
        manifest.items.push_back(item);
    }
    ManifestItem folder;
    folder.path = "d/";
    folder.offset = 3000;
    manifest.items.push_back(folder);
    return manifest;
}

ManifestPatch Patch(size_t item, uint8_t from, uint64_t offset, uint64_t length) {
    ManifestPatch patch;
    patch.file = "p.zip.patch-from-1";
    patch.item = item;
    patch.oldHash = Digest(from);
    patch.offset = offset;
    patch.length = length;
    return patch;
}

TEST(DeltaPlan, TakesTheCheapestSourceOfEachFile) {
    ReleaseManifest manifest = Release();
    manifest.patches = {Patch(1, 1, 0, 300), Patch(1, 1, 300, 200), Patch(2, 7, 500, 100), Patch(0, 3, 600, 1500)};
    // f0 is the item already (its patch would not be asked for anyway); f1
    // has two patches from what is installed; f2's patch is from other data.
    const DeltaPlan plan = PlanDelta(manifest, {Digest(10), Digest(1), Digest(2), std::nullopt});
    ASSERT_EQ(plan.files.size(), 3u);
    EXPECT_EQ(plan.files[0].source, ItemSource::Keep);
    EXPECT_EQ(plan.files[1].source, ItemSource::Patch);
    EXPECT_EQ(plan.files[1].bytes.first, 300u) << "the smaller of the two patches";
    EXPECT_EQ(plan.files[1].bytes.length, 200u);
    EXPECT_EQ(plan.files[2].source, ItemSource::Fetch);
    EXPECT_EQ(plan.files[2].bytes.file, "");
    EXPECT_EQ(plan.files[2].bytes.first, 2000u);
    EXPECT_EQ(plan.files[2].bytes.length, 1000u) << "its record ends where the next item's begins";
    EXPECT_EQ(plan.cost, 1200u);
    EXPECT_EQ(PlanLine(plan, 1200, manifest.packageLength), "delta : keep 1, patch 1, fetch 1 : 0.0 MB of 0.0 MB");
}

TEST(DeltaPlan, APatchLargerThanTheRecordIsPassedOver) {
    ReleaseManifest manifest = Release();
    manifest.patches = {Patch(0, 1, 0, 1001)};
    const DeltaPlan plan = PlanDelta(manifest, {Digest(1), std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(plan.files[0].source, ItemSource::Fetch);
    EXPECT_EQ(plan.fetch, 3u);
}

TEST(DeltaPlan, TheLastRecordReachesNoFurtherThanThePackage) {
    ReleaseManifest manifest = Release();
    manifest.items.pop_back();  // f2 is last now
    const DeltaPlan plan = PlanDelta(manifest, {});
    EXPECT_EQ(plan.files[2].bytes.first, 2000u);
    EXPECT_EQ(plan.files[2].bytes.length, 1500u);
}

TEST(DeltaPlan, PaysUpToNinetyPercent) {
    EXPECT_TRUE(PlanPays(900, 1000));
    EXPECT_FALSE(PlanPays(901, 1000));
    EXPECT_TRUE(PlanPays(0, 0));
    EXPECT_EQ(WholePackageLine(44100000, 45000000),
              "delta : the whole package : the plan's 44.1 MB is over 90% of 45.0 MB");
}

DeltaPlan Stretches(const std::vector<FileStretch>& stretches) {
    DeltaPlan plan;
    for (const FileStretch& stretch : stretches) {
        PlannedItem planned;
        planned.bytes = stretch;
        plan.files.push_back(planned);
        plan.cost += stretch.length;
    }
    return plan;
}

struct MergeCase {
    const char* name;
    std::vector<FileStretch> stretches;
    std::vector<std::vector<uint64_t>> requests;  // {first, last, item...} per request
};

void PrintTo(const MergeCase& row, std::ostream* out) { *out << row.name; }

class MergeRangesCases : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeRangesCases, GivesSingleRanges) {
    std::vector<RangeRequest> requests;
    ASSERT_TRUE(MergeRanges(Stretches(GetParam().stretches), requests));
    std::vector<std::vector<uint64_t>> got;
    for (const RangeRequest& request : requests) {
        std::vector<uint64_t> row{request.first, request.last};
        row.insert(row.end(), request.items.begin(), request.items.end());
        got.push_back(row);
    }
    EXPECT_EQ(got, GetParam().requests);
}

constexpr uint64_t kKiB = 1024;

INSTANTIATE_TEST_SUITE_P(
    Gaps, MergeRangesCases,
    testing::Values(
        MergeCase{"GapUnder64KiB", {{"", 0, 100}, {"", 100 + 64 * kKiB - 1, 10}}, {{0, 100 + 64 * kKiB + 8, 0, 1}}},
        MergeCase{"GapOf64KiB", {{"", 0, 100}, {"", 100 + 64 * kKiB, 10}},
                  {{0, 99, 0}, {100 + 64 * kKiB, 100 + 64 * kKiB + 9, 1}}},
        MergeCase{"InTheFilesOrder", {{"", 500, 10}, {"", 0, 10}}, {{0, 509, 1, 0}}},
        MergeCase{"OneRequestAFile", {{"b", 0, 10}, {"", 10, 10}}, {{10, 19, 1}, {0, 9, 0}}},
        // A request grows to a quarter of the plan (at least 256 KiB), so several can be in flight.
        MergeCase{"AQuarterEach",
                  {{"", 0, 200 * kKiB}, {"", 200 * kKiB, 200 * kKiB}, {"", 400 * kKiB, 200 * kKiB},
                   {"", 600 * kKiB, 200 * kKiB}},
                  {{0, 200 * kKiB - 1, 0}, {200 * kKiB, 400 * kKiB - 1, 1}, {400 * kKiB, 600 * kKiB - 1, 2},
                   {600 * kKiB, 800 * kKiB - 1, 3}}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(MergeRanges, RefusesStretchesThatOverlapOrAreEmpty) {
    std::vector<RangeRequest> requests;
    EXPECT_FALSE(MergeRanges(Stretches({{"", 0, 100}, {"", 99, 10}}), requests));
    EXPECT_FALSE(MergeRanges(Stretches({{"", 0, 0}}), requests));
    EXPECT_TRUE(MergeRanges(Stretches({{"", 0, 100}, {"x", 99, 10}}), requests)) << "two files";
    EXPECT_EQ(WireBytes(requests), 110u);
}

}  // namespace
