// The path rules: plain text, so they run the same everywhere.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/path.h"

namespace {

struct FolderCase {
    const char* what;
    const char* path;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

constexpr FolderCase kFolders[] = {
    {"file in a folder", "C:\\app\\VelmoraUpdater.exe", "C:\\app"},
    {"ends in a separator", "C:\\app\\Logs\\", "C:\\app\\Logs"},
    {"doubled separator: only the last goes", "C:\\app\\\\x", "C:\\app\\"},
    {"mixed separators", "/opt/app/Logs\\x.txt", "/opt/app/Logs"},
    {"slashes only", "/opt/app/x.txt", "/opt/app"},
    {"in the root", "/x", ""},
    {"no separator", "x.txt", ""},
    {"empty", "", ""},
};

class FolderOfPath : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPath, KeepsEverythingBeforeTheLastSeparator) {
    EXPECT_EQ(platform::FolderOf(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderOfPath, testing::ValuesIn(kFolders));

TEST(JoinPath, PutsOneBackslashBetween) {
    EXPECT_EQ(platform::JoinPath("C:\\app", "PatchTemp"), "C:\\app\\PatchTemp");
    EXPECT_EQ(platform::JoinPath("/opt/app", "bin/tool"), "/opt/app\\bin/tool");
    EXPECT_EQ(platform::JoinPath("", "x"), "\\x");  // taken as written
}

TEST(PathLimit, HoldsPathsOf259CharactersAndListsFoldersWhosePatternFits) {
    EXPECT_TRUE(platform::FitsPathLimit(std::string(259, 'p')));
    EXPECT_FALSE(platform::FitsPathLimit(std::string(260, 'p')));
    // folder + "\*.*": four characters more
    EXPECT_TRUE(platform::FitsListingLimit(std::string(255, 'f')));
    EXPECT_FALSE(platform::FitsListingLimit(std::string(256, 'f')));
}

}  // namespace
