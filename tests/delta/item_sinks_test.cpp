// Items made as their bytes arrive: a package's local records inflated, and
// zstd patches applied to installed files, each checked against its item;
// through the feed of a range request, in pieces of any size.

#include "delta/item_sinks.h"
#include "delta/patch_apply.h"
#include "delta/range_feed.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/file_system.h"
#include "platform/path.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace {

std::string Text(int seed, size_t size) {
    std::string text;
    for (unsigned n = static_cast<unsigned>(seed); text.size() < size; n = n * 1103515245u + 12345u) {
        text += "word" + std::to_string(n % 977) + (n % 7 == 0 ? "\n" : " ");
    }
    return text.substr(0, size);
}

std::string RawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What publish makes: level 19 in patch mode, old as the prefix.
std::string MakePatch(const std::string& old, const std::string& made) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 27);
    ZSTD_CCtx_refPrefix(context, old.data(), old.size());
    std::string patch(ZSTD_compressBound(made.size()), '\0');
    const size_t size = ZSTD_compress2(context, &patch[0], patch.size(), made.data(), made.size());
    ZSTD_freeCCtx(context);
    patch.resize(size);
    return patch;
}

ItemDigest HashOf(const std::string& data) {
    ItemHash hash;
    hash.Add(data.data(), data.size());
    return hash.Final();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(platform::ToSystemPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(platform::ToSystemPath(path), std::ios::binary) << data;
}

// A package of two items, deflated and stored, and the manifest's items for it.
class Package {
public:
    Package() {
        TestZipItem deflated("lib/core.bin", Text(1, 100000));
        deflated.packed = RawDeflate(deflated.content);
        deflated.method = 8;
        deflated.localExtra = ExtraBlock(0x7875, std::string(11, 'x'));  // a local extra field to pass over
        TestZipItem stored("notes.txt", "stored as it is\n");
        bytes = BuildZip({deflated, stored});
        for (const TestZipItem* zipped : {&deflated, &stored}) {
            ManifestItem item;
            item.path = zipped->name;
            item.size = zipped->content.size();
            item.mode = 0100640;
            item.time = 1798000000;
            item.hash = HashOf(zipped->content);
            item.compressedSize = (zipped->packed ? *zipped->packed : zipped->content).size();
            item.method = zipped->method;
            contents.push_back(zipped->content);
            items.push_back(item);
        }
        items[1].offset = 30 + items[0].path.size() + deflated.localExtra.size() + items[0].compressedSize;
        manifest.items = items;
        manifest.packageLength = bytes.size();
    }
    std::string bytes;
    std::vector<ManifestItem> items;
    std::vector<std::string> contents;
    ReleaseManifest manifest;
};

// Feeds the request's bytes of the file in pieces of the given size.
bool Feed(RangeFeed& feed, const std::string& file, size_t piece) {
    while (!feed.Done()) {
        const size_t size = std::min<size_t>(piece, static_cast<size_t>(file.size() - feed.At()));
        if (!feed.Add(reinterpret_cast<const unsigned char*>(file.data()) + feed.At(), size)) return false;
    }
    return true;
}

class ItemSinks : public testing::TestWithParam<size_t> {
protected:
    TempFolder folder;
    const std::string tree = platform::JoinPath(folder.path(), "temp");
    Package package;
};

// Both records in one request, whatever the pieces the network brings.
TEST_P(ItemSinks, RecordsBecomeTheirItems) {
    const DeltaPlan plan = PlanDelta(package.manifest, {});
    std::vector<RangeRequest> requests;
    ASSERT_TRUE(MergeRanges(plan, requests));
    ASSERT_EQ(requests.size(), 1u);
    RangeFeed feed(requests[0], plan, [&](const PlannedItem& planned) { return RecordSink(planned, tree); });
    ASSERT_TRUE(Feed(feed, package.bytes, GetParam())) << feed.Why();
    for (size_t at = 0; at < 2; ++at) {
        EXPECT_EQ(ReadFile(platform::JoinPath(tree, package.items[at].path)), package.contents[at]);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, ItemSinks, testing::Values(1, 7, 4096, 1 << 20));

struct Damage {
    const char* name;
    size_t item;
    size_t at;  // a byte flipped at this offset of the item's record
    const char* why;
};

void PrintTo(const Damage& row, std::ostream* out) { *out << row.name; }

class DamagedRecord : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRecord, FailsWithWhyAndLeavesNoFile) {
    TempFolder folder;
    const std::string tree = platform::JoinPath(folder.path(), "temp");
    Package package;
    std::string bytes = package.bytes;
    bytes[package.items[GetParam().item].offset + GetParam().at] ^= 0x10;
    const DeltaPlan plan = PlanDelta(package.manifest, {});
    std::vector<RangeRequest> requests;
    ASSERT_TRUE(MergeRanges(plan, requests));
    RangeFeed feed(requests[0], plan, [&](const PlannedItem& planned) { return RecordSink(planned, tree); });
    EXPECT_FALSE(Feed(feed, bytes, 4096));
    EXPECT_EQ(feed.Why(), GetParam().why);
    EXPECT_FALSE(platform::PathExists(platform::JoinPath(tree, package.items[GetParam().item].path)));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DamagedRecord,
    testing::Values(Damage{"Signature", 0, 0, "the item \"lib/core.bin\" has no local header where its record starts"},
                    Damage{"StoredData", 1, 30 + 9 + 3, "the item \"notes.txt\" does not match its size or hash"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A patch of the first item from the data installed before.
class Patched : public testing::Test {
protected:
    Patched() {
        platform::CreateFolder(app);
        WriteFile(installed, old);
        patch.file = "p.zip.patch-from-1";
        patch.item = 0;
        patch.oldHash = HashOf(old);
        patch.bytes = MakePatch(old, package.contents[0]);
        patch.hash = HashOf(patch.bytes);
        patch.length = patch.bytes.size();
        patch.offset = 5;
        package.manifest.patches = {patch};
    }

    // Runs the plan's one patch request over the patch file's bytes.
    std::string Run(const std::string& file) {
        const DeltaPlan plan = PlanDelta(package.manifest, {HashOf(old), HashOf(package.contents[1])});
        std::vector<RangeRequest> requests;
        EXPECT_TRUE(MergeRanges(plan, requests));
        EXPECT_EQ(plan.patch, 1u);
        EXPECT_EQ(plan.keep, 1u);
        EXPECT_EQ(requests.size(), 1u);
        RangeFeed feed(requests.at(0), plan,
                       [&](const PlannedItem& planned) { return PatchSink(planned, tree, installed, room); });
        return Feed(feed, file, 1000) ? "" : feed.Why();
    }

    struct Patch : ManifestPatch {
        std::string bytes;
    };
    TempFolder folder;
    const std::string tree = platform::JoinPath(folder.path(), "temp");
    const std::string app = platform::JoinPath(folder.path(), "app");
    const std::string installed = platform::JoinPath(app, "core.bin");
    const std::string old = Text(1, 100000).replace(50000, 6, "edited");
    Package package;
    Patch patch;
    PatchRoom room;
};

TEST_F(Patched, MakesTheItemFromTheInstalledData) {
    EXPECT_LT(patch.bytes.size(), package.items[0].compressedSize / 10);
    EXPECT_EQ(Run("12345" + patch.bytes), "");
    EXPECT_EQ(ReadFile(platform::JoinPath(tree, "lib/core.bin")), package.contents[0]);
}

TEST_F(Patched, AFlippedByteFailsItsHash) {
    std::string file = "12345" + patch.bytes;
    file[5 + patch.bytes.size() / 2] ^= 1;
    EXPECT_EQ(Run(file), "the patch of \"lib/core.bin\" does not match its hash");
    EXPECT_FALSE(platform::PathExists(platform::JoinPath(tree, "lib/core.bin")));
}

// Planned from one hash; by the time the patch came, the file was another.
TEST_F(Patched, AnInstalledFileThatChangedIsNotPatched) {
    const std::string file = "12345" + patch.bytes;
    const DeltaPlan plan = PlanDelta(package.manifest, {HashOf(old), std::nullopt});
    std::string changed = old;
    changed[changed.size() / 4] ^= 1;  // in data the new release keeps
    WriteFile(installed, changed);
    std::vector<RangeRequest> requests;
    ASSERT_TRUE(MergeRanges(plan, requests));
    ASSERT_EQ(requests.size(), 2u);  // the package's for the other item, then the patch's
    RangeFeed feed(requests.at(1), plan,
                   [&](const PlannedItem& planned) { return PatchSink(planned, tree, installed, room); });
    EXPECT_FALSE(Feed(feed, file, 1000));
    EXPECT_EQ(feed.Why(), "the patch of \"lib/core.bin\" does not make its item");
}

TEST(ApplyPatch, RefusesAFrameOfAnotherSizeOrPrefix) {
    const std::string old = Text(2, 5000);
    const std::string made = Text(3, 6000);
    const std::string patch = MakePatch(old, made);
    std::string out;
    EXPECT_TRUE(ApplyPatch(old, patch, made.size(), out));
    EXPECT_EQ(out, made);
    EXPECT_FALSE(ApplyPatch(old, patch, made.size() + 1, out));
    EXPECT_FALSE(ApplyPatch(old, patch.substr(0, patch.size() - 3), made.size(), out));
    EXPECT_FALSE(ApplyPatch(old, "not a frame", made.size(), out));
}

}  // namespace
