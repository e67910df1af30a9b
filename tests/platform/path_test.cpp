// The path rules: plain text, so they run the same everywhere.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/path.h"

namespace {

// Runs tables of path strings through platform::FolderOf and platform::WalkRelativePath, and
// checks JoinPath and the two length limits with fixed values. The paths are handled as text, so
// no row needs a file or folder to exist. Each table row becomes one test, and the stream operator
// of its type supplies the text shown for it. A new rule is normally covered by adding a row.
struct FolderCase {
    const char* what;
    const char* path;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

// Both slashes count as separators and only the last one is removed, with nothing normalised:
// C:\app\\x keeps its first backslash and gives C:\app\. A path with no separator and one directly
// in the root both give an empty folder.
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

struct WalkCase {
    const char* what;
    const char* path;
    bool inside;        // no ".." climbs above the start
    // Compared only when inside is true.
    const char* steps;  // the steps walked, joined with "|"
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) { return out << c.what; }

// The walk keeps a depth: in a/../../b, "a" goes to 1, the first ".." back to 0, and the second
// would go below the start, so the walk fails although "b" follows. Only a step that is exactly
// ".." goes back; "..b" and "..." are ordinary names.
constexpr WalkCase kWalks[] = {
    {"plain", "a\\b/c.txt", true, "a|b|c.txt"},
    {"empty and dot steps dropped", "a\\\\./b/", true, "a|b"},
    {"dot-dot takes one back", "a/../b", true, "b"},
    {"back to the start", "a/..", true, ""},
    {"dot-dot at the start", "../up.txt", false, ""},
    {"climbs out further down", "a/../../b", false, ""},
    {"a name with dots is no step back", "a/..b/...", true, "a|..b|..."},
    {"empty", "", true, ""},
};

class WalkRelativePath : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkRelativePath, DropsEmptyAndDotStepsAndTakesDotDotBack) {
    std::vector<std::string> steps;
    EXPECT_EQ(platform::WalkRelativePath(GetParam().path, steps), GetParam().inside);
    // After a failed walk the content of steps is left open, so nothing may rely on it.
    if (!GetParam().inside) return;
    std::string joined;
    for (const std::string& step : steps) joined += (joined.empty() ? "" : "|") + step;
    EXPECT_EQ(joined, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Paths, WalkRelativePath, testing::ValuesIn(kWalks));

TEST(PathLimit, HoldsPathsOf259CharactersAndListsFoldersWhosePatternFits) {
    EXPECT_TRUE(platform::FitsPathLimit(std::string(259, 'p')));
    EXPECT_FALSE(platform::FitsPathLimit(std::string(260, 'p')));
    // folder + "\*.*": four characters more
    EXPECT_TRUE(platform::FitsListingLimit(std::string(255, 'f')));
    // 256 + 4 = 260, one more than the longest path that fits.
    EXPECT_FALSE(platform::FitsListingLimit(std::string(256, 'f')));
}

}  // namespace
