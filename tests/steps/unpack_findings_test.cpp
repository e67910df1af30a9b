// Packages the fuzzer found (fuzz/findings/zip_unpack/), unpacked through the
// unpack step's own loop: each ends within seconds, is not taken for whole,
// and writes nothing beside the folder it unpacks into.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "steps/unpack_package.h"
#include "support/bounded_run.h"
#include "support/temp_folder.h"

namespace {

// Named at build time (VELMORA_FINDINGS), as the test list is read before
// any environment is set.
std::string FindingsFolder() { return VELMORA_FINDINGS; }

std::vector<std::string> Findings() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FindingsFolder())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class UnpackFinding : public ::testing::TestWithParam<std::string> {};

// The bound is for a hang; a sound reader takes milliseconds.
TEST_P(UnpackFinding, EndsAndWritesOnlyBelowItsFolder) {
    const std::string package = FindingsFolder() + GetParam();
    TempFolder work;
    std::filesystem::create_directory(work / "temp");
    const std::string unpacked = RunBounded("unpacking " + GetParam(), 10, [&] {
        return UnpackArchive(package, work / "temp") ? std::string("whole") : std::string("not whole");
    });
    EXPECT_EQ(unpacked, "not whole");
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"temp"});
}

INSTANTIATE_TEST_SUITE_P(Fuzz, UnpackFinding, ::testing::ValuesIn(Findings()),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                             std::string name = row.param.substr(0, row.param.find('.'));
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
