// Unpacking the downloaded package into PatchTemp/temp, on real archives.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "steps/package_size.h"
#include "steps/step_guard.h"
#include "steps/unpack_package.h"
#include "support/failing_new.h"
#include "support/file_facts.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"
#include "support/zip_fixtures.h"

namespace {

// Runs UnpackPackage on real archives in a temporary application folder and checks what is left in
// PatchTemp/temp: the full tree for a good package, nothing for one that cannot be unpacked whole.
// The step returns Next in both cases, so the folder and not the outcome tells them apart; an
// exception alone, caught by RunGuarded, stops the sequence. The fixture sets up the job, and the
// builders below it make archives that are each wrong in one way.
class UnzipPackage : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(app_ / "PatchTemp");
        host_.job.workFolder = app_.path() + "\\PatchTemp";
        host_.job.packageFile = "update.zip";
        host_.job.step = STEP_UNPACK;
    }
    std::string Package() const { return app_ / "PatchTemp/update.zip"; }
    std::string Temp(const std::string& relative) const { return "PatchTemp/temp/" + relative; }

    TempFolder app_;
    RecordingHost host_;
};

TEST_F(UnzipPackage, MissingOrBrokenPackageWritesNothingAndMovesOn) {
    // The null entry must come first: it stands for no file at all, and the next round leaves one
    // behind.
    for (const char* content : {static_cast<const char*>(nullptr), "no zip archive"}) {
        if (content != nullptr) app_.Write("PatchTemp/update.zip", content);
        RecordingHost host;
        host.job = host_.job;
        EXPECT_EQ(UnpackPackage(host), StepOutcome::Next);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(app_.Exists("PatchTemp/temp"));
    }
}

// Info-ZIP's archive of Kestrune.exe (0755), data/maps/first.map (written
// at 1600000000) and the empty folder data/empty.
TEST_F(UnzipPackage, PackageWithFoldersAndFilesBecomesTheSameTree) {
    std::filesystem::copy_file(ZipFixture("package.zip"), Package());

    EXPECT_EQ(UnpackPackage(host_), StepOutcome::Next);

    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ(app_.Read(Temp("Kestrune.exe")), "program");
    EXPECT_EQ(app_.Read(Temp("data/maps/first.map")), std::string(70000, 'm'));
    EXPECT_TRUE(std::filesystem::is_directory(app_ / Temp("data/empty")));
    EXPECT_EQ(FactsOf(app_ / Temp("Kestrune.exe")).permissions, KeptPermissions(0755));
    EXPECT_EQ(FactsOf(app_ / Temp("data/maps/first.map")).writeTime, 1600000000);
}

// Ten items, the fifth of them replaced by the one given.
std::vector<TestZipItem> TenWith(const TestZipItem& bad) {
    std::vector<TestZipItem> items;
    for (int number = 0; number < 10; ++number) {
        items.push_back({"sub\\item" + std::to_string(number) + ".dll", "item " + std::to_string(number)});
    }
    // Four good items come before the bad one and five after it, so a failure in the middle must
    // not leave the good ones behind.
    items[4] = bad;
    return items;
}

// Items that state, all together, one byte more than the disk has free.
std::vector<TestZipItem> LargerThanTheDisk(const std::string& folder) {
    const uint64_t needed = platform::FreeSpace(folder) + 1;
    std::vector<TestZipItem> items{{"first.txt", "first"}};
    // Each item holds one byte but states 4294967295, so the archive stays small. With 10000000000
    // bytes free three such items are added, stating 12884901885 together.
    for (uint64_t stated = 0; stated < needed; stated += UINT32_MAX) {
        items.push_back({"huge" + std::to_string(items.size()), "x"});
        items.back().size = UINT32_MAX;
    }
    return items;
}

struct BrokenPackage {
    const char* what;
    std::string archive;
};

std::vector<BrokenPackage> BrokenPackages(const std::string& folder) {
    TestZipItem damaged{"sub\\damaged.dll", "bytes whose CRC-32 is wrong"};
    // Flipping one bit of the right value makes sure that it is wrong.
    damaged.crc = TestCrc32(damaged.content) ^ 1;
    TestZipItem unreadable{"bzip2.dll", "method 12"};
    unreadable.method = 12;
    TestZipItem badHeader{"header.dll", "local header with a wrong signature"};
    // The ZIP format's own value ends in 50, so this differs in the last digit and the rest of the
    // header can stay valid.
    badHeader.localSignature = 0x04034b51;
    return {
        {"an item with the wrong CRC-32", BuildZip(TenWith(damaged))},
        {"an item in a method that is not read", BuildZip(TenWith(unreadable))},
        {"an item whose local header is rejected", BuildZip(TenWith(badHeader))},
        {"an end record that claims 65535 items for one", BuildZipClaiming({{"only.txt", "only"}}, 65535)},
        {"items that do not fit on the disk", BuildZip(LargerThanTheDisk(folder))},
    };
}

// All or nothing: a package that cannot be unpacked whole leaves no temp,
// so that the install step finds nothing and says so.
TEST_F(UnzipPackage, PackageThatCannotBeUnpackedWholeLeavesNothing) {
    for (const BrokenPackage& row : BrokenPackages(app_.path())) {
        SCOPED_TRACE(row.what);
        app_.Write("PatchTemp/update.zip", row.archive);
        // A new host for each row keeps its errors apart; the package file is simply overwritten.
        RecordingHost host;
        host.job = host_.job;

        EXPECT_EQ(UnpackPackage(host), StepOutcome::Next);

        EXPECT_TRUE(host.errors.empty());
        EXPECT_FALSE(app_.Exists("PatchTemp/temp"));
    }
}

// The sum is 5 + 0 + 70000 = 70005, the folder entry adding nothing. An end record that claims
// more items than there are makes the lookup fail instead of giving a partial sum.
TEST(PackageSize, IsTheSumOfTheStatedSizesOrFailsWithTheLookup) {
    TempFolder folder;
    uint64_t size = 7;
    EXPECT_FALSE(PackageSize(folder / "missing.zip", size));
    WriteZip(folder / "good.zip", {{"a", "12345"}, {"b/", ""}, {"c", std::string(70000, 'c')}});
    ASSERT_TRUE(PackageSize(folder / "good.zip", size));
    EXPECT_EQ(size, 70005u);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before PackageSize opens it.
    std::ofstream(folder / "claims.zip", std::ios::binary) << BuildZipClaiming({{"only.txt", "only"}}, 65535);
    EXPECT_FALSE(PackageSize(folder / "claims.zip", size));
}

TEST_F(UnzipPackage, ExceptionIsShownAndTheSequenceStops) {
    WriteZip(Package(), {{"first.txt", "first"}});
    // Starts as Next, so the Stop checked below can only come from RunGuarded.
    StepOutcome outcome = StepOutcome::Next;
    {
        // The inner block ends the forced failure before the checks, which allocate memory
        // themselves.
        FailingArrayOnce outOfMemory(16384);  // the reader's copy buffer
        outcome = RunGuarded(UnpackPackage, host_);  // as the sequencer runs it
    }
    EXPECT_EQ(host_.errors, std::vector<std::string>{"std::bad_alloc"});
    EXPECT_EQ(outcome, StepOutcome::Stop);
}

}  // namespace
