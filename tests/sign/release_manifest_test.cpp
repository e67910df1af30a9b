// The release manifest as publish writes it: what reads, what it holds,
// and every form that is not a whole manifest refused with why.

#include "sign/release_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// 128 hex digits make 64 bytes of 0xaa, so index 63 below is the last one.
const std::string kHash512(128, 'a');
// Only the last of the 32 bytes is not zero, which shows a hash that was read short or in reverse.
const std::string kHash256 = std::string(62, '0') + "ff";

// A whole manifest with room for one change. The middle lines stand after the release line and
// before the package line, so a bad line put there meets the parser among good ones. Item 0 is a
// file and item 1 a folder, and the patch tests count on that order. A path comes last on its line
// because it may hold a space.
std::string Manifest(const std::string& middle, const std::string& head = "velmora release manifest 1\n") {
    return head + "program bin/my app\nversion 2.0\nrelease 7\nissued 1798000000\n" + middle + "package p.zip 300 " +
           kHash512 + "\nitem 12 100755 20 1798000001 " + kHash256 + " 0 10 8 bin/my app\nitem 0 40755 10 0 " +
           kHash256 + " 60 0 0 data/\nend\n";
}

TEST(ReleaseManifest, ReadsEveryFieldInItsOrder) {
    ReleaseManifest manifest;
    std::string why;
    ASSERT_TRUE(ParseReleaseManifest(Manifest("expires 1798604800\n"), manifest, why)) << why;
    EXPECT_EQ(manifest.format, 1u);
    EXPECT_EQ(manifest.program, "bin/my app");
    EXPECT_EQ(manifest.version, "2.0");
    EXPECT_EQ(manifest.release, 7u);
    EXPECT_EQ(manifest.issued, 1798000000);
    EXPECT_TRUE(manifest.expires);
    EXPECT_EQ(manifest.expiry, 1798604800);
    EXPECT_EQ(manifest.packageName, "p.zip");
    EXPECT_EQ(manifest.packageLength, 300u);
    EXPECT_EQ(manifest.packageHash[63], 0xaa);
    ASSERT_EQ(manifest.items.size(), 2u);
    const ManifestItem& item = manifest.items[0];
    EXPECT_EQ(item.path, "bin/my app");
    EXPECT_EQ(item.size, 12u);
    // The numbers of an item line differ in base: the size 12 is decimal, the mode 100755 octal
    // and the attributes 20 hexadecimal.
    EXPECT_EQ(item.mode, 0100755u);
    EXPECT_EQ(item.attributes, 0x20u);
    EXPECT_EQ(item.time, 1798000001);
    EXPECT_EQ(item.hash[31], 0xff);
    EXPECT_EQ(item.offset, 0u);
    EXPECT_EQ(item.compressedSize, 10u);
    EXPECT_EQ(item.method, 8u);
    EXPECT_FALSE(item.IsFolder());
    EXPECT_TRUE(manifest.items[1].IsFolder());
}

// A later format adds lines; this reader passes over what it does not know.
TEST(ReleaseManifest, PassesOverLinesItDoesNotKnow) {
    ReleaseManifest manifest;
    std::string why;
    ASSERT_TRUE(ParseReleaseManifest(Manifest("signer whatever comes later\n", "velmora release manifest 2\n"),
                                     manifest, why))
        << why;
    // The higher format number is kept and is no reason to refuse. This text has no expires line,
    // and the manifest is whole without one.
    EXPECT_EQ(manifest.format, 2u);
    EXPECT_FALSE(manifest.expires);
}

// The offset is fixed at 40. The two hashes differ, one ending in ff and the other all 11, so a
// reader that swapped the patch's hash and the old file's would be caught.
std::string PatchLine(const std::string& file, const std::string& length, const std::string& item) {
    return "patch " + file + " 40 " + length + " " + kHash256 + " " + std::string(64, '1') + " " + item + "\n";
}

TEST(ReleaseManifest, ReadsAPatchOfAFileItem) {
    ReleaseManifest manifest;
    std::string why;
    ASSERT_TRUE(ParseReleaseManifest(Manifest(PatchLine("p.zip.patch-from-6", "25", "0")), manifest, why))
        << why;
    ASSERT_EQ(manifest.patches.size(), 1u);
    const ManifestPatch& patch = manifest.patches[0];
    EXPECT_EQ(patch.file, "p.zip.patch-from-6");
    EXPECT_EQ(patch.offset, 40u);
    EXPECT_EQ(patch.length, 25u);
    EXPECT_EQ(patch.hash[31], 0xff);
    EXPECT_EQ(patch.oldHash[0], 0x11);
    // An index into items, counted from 0 in the order of the item lines: here bin/my app.
    EXPECT_EQ(patch.item, 0u);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct Refusal {
    const char* name;
    std::string text;
    const char* why;
};

// GoogleTest finds this by its argument's type; without it, a failure would print the row as raw
// bytes.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class ReleaseManifestRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ReleaseManifestRefusal, SaysWhy) {
    ReleaseManifest manifest;
    std::string why;
    EXPECT_FALSE(ParseReleaseManifest(GetParam().text, manifest, why));
    // The whole reason is compared, so a text refused for some other fault than the row's own
    // fails as well.
    EXPECT_EQ(why, GetParam().why);
}

// Built from the hashes above when the program starts, so it has to stay below them. Its last line
// "end\n" is four characters: cutting 4 removes the line, cutting 1 only its newline.
const std::string kWhole = Manifest("");

// Each row breaks one rule. The patch rows lean on the two items of Manifest(): index 1 is the
// folder and index 2 is past the last item. In PatchPastTheEnd the offset is the largest 64-bit
// number, so adding the length 2 would wrap round to 1 and look small. The 600 letters of
// OverlongLine pass the bound of 512 by themselves.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReleaseManifestRefusal,
    testing::Values(
        Refusal{"Empty", "", "not a release manifest"},
        Refusal{"OtherHeader", "minisign manifest 1\nend\n", "not a release manifest"},
        Refusal{"NoFormat", Manifest("", "velmora release manifest x\n"), "no format version"},
        Refusal{"CutBeforeItsEnd", kWhole.substr(0, kWhole.size() - 4), "cut short, or more after its end"},
        Refusal{"MoreAfterItsEnd", kWhole + "item x\n", "cut short, or more after its end"},
        Refusal{"LastLineUnended", kWhole.substr(0, kWhole.size() - 1), "cut short, or more after its end"},
        Refusal{"MoreOnItsEndLine", kWhole.substr(0, kWhole.size() - 4) + "end 5\n", "a malformed end line"},
        Refusal{"NoRelease", "velmora release manifest 1\nprogram a\nversion 1\nissued 1\npackage p 1 " + kHash512 +
                                 "\nend\n",
                "a program, version, release, issued or package line missing"},
        Refusal{"ReleaseNotANumber", Manifest("release 7x\n"), "a malformed release line"},
        Refusal{"NegativeRelease", Manifest("release -1\n"), "a malformed release line"},
        Refusal{"ShortPackageHash", Manifest("package p.zip 300 abcd\n"), "a malformed package line"},
        Refusal{"HashNotHex", Manifest("package p.zip 300 " + std::string(128, 'g') + "\n"),
                "a malformed package line"},
        Refusal{"ItemWithoutPath", Manifest("item 1 644 0 0 " + kHash256 + " 0 1 0\n"), "a malformed item line"},
        Refusal{"ControlByteInPath", Manifest("item 1 644 0 0 " + kHash256 + " 0 1 0 a\tb\n"),
                "a malformed item line"},
        Refusal{"OverlongLine", Manifest("item 1 644 0 0 " + kHash256 + " 0 1 0 " + std::string(600, 'n') + "\n"),
                "a line longer than 512"},
        Refusal{"PatchOfAFolder", Manifest(PatchLine("p.patch", "5", "1")), "holding a patch for no file item"},
        Refusal{"PatchOfNoItem", Manifest(PatchLine("p.patch", "5", "2")), "holding a patch for no file item"},
        Refusal{"PatchOfAPath", Manifest(PatchLine("p.patch", "5", "bin/my app")), "a malformed patch line"},
        Refusal{"PatchFileUpTheTree", Manifest(PatchLine("..", "5", "0")), "a malformed patch line"},
        Refusal{"PatchFileInAFolder", Manifest(PatchLine("a/b", "5", "0")), "a malformed patch line"},
        Refusal{"PatchFileWithAQuery", Manifest(PatchLine("p?x=1", "5", "0")), "a malformed patch line"},
        Refusal{"EmptyPatch", Manifest(PatchLine("p.patch", "0", "0")), "a malformed patch line"},
        Refusal{"PatchPastTheEnd", Manifest("patch p 18446744073709551615 2 " + kHash256 + " " + kHash256 + " 0\n"),
                "a malformed patch line"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Apart from the table, whose rows every start of this program builds: a
// text over the bound is 64 MiB.
TEST(ReleaseManifestRefusalOverTheBound, SaysWhy) {
    ReleaseManifest manifest;
    std::string why;
    // One byte over the limit is the smallest text refused for its size. It has no valid header
    // either, so the reason expected here also requires that the size is checked first. The
    // message spells the limit out and has to change with kManifestLimit.
    EXPECT_FALSE(ParseReleaseManifest(std::string(kManifestLimit + 1, 'x'), manifest, why));
    EXPECT_EQ(why, "larger than 67173376 bytes");
}

// Manifests the fuzzer found (fuzz/findings/release_manifest/, named at
// build time): each is refused, with its reason.
TEST(ReleaseManifestFinding, IsRefusedWithAReason) {
    // The iterator throws when the folder is not there, so a wrong path fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_MANIFEST_FINDINGS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An empty text is refused as well, so without this check a finding that could not be read
        // would pass unnoticed.
        ASSERT_FALSE(text.empty());
        // New for each file, so that a reason left from the one before cannot pass for this one's.
        ReleaseManifest manifest;
        std::string why;
        EXPECT_FALSE(ParseReleaseManifest(text, manifest, why));
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
