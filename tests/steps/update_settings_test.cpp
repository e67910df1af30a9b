// The update's own settings, from a real Kestrune.ini beside the updater.

#include <gtest/gtest.h>

#include "steps/update_settings.h"
#include "support/temp_folder.h"

namespace {

// Each row of a table gives the text of an ini file and the key expected from it; the one
// parameterized test writes that text into a fresh temporary folder, calls ReadPublicKey on the
// folder and compares.
constexpr char kKey[] = "RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7";

struct KeyCase {
    const char* name;
    const char* ini;  // nullptr: no file
    std::string key;
};

// gtest calls this to print a failing row, which would otherwise show as raw bytes.
void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

const KeyCase kCases[] = {
    {"NoFile", nullptr, ""},
    {"BesideTheLogSection",
     "[LOG]\r\nLOG_FOLDER=Logs\r\n[UPDATE]\r\nPUBLIC_KEY=RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7\r\n",
     kKey},
    {"SpacesAndQuotes", "[update]\npublic_key = \"RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7\" \n",
     kKey},
    {"Empty", "[UPDATE]\nPUBLIC_KEY=\n", ""},
    {"InAnotherSection", "[LOG]\nPUBLIC_KEY=RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7\n", ""},
    {"CommentedOut", "[UPDATE]\n;PUBLIC_KEY=RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7\n", ""},
    {"NotAKeyIsKeptAsWritten", "[UPDATE]\nPUBLIC_KEY=not a key\n", "not a key"},
};

class PublicKeySetting : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PublicKeySetting, IsReadFromTheUpdateSection) {
    TempFolder app;
    // Null leaves the folder without an ini file, and the expected key is then empty.
    if (GetParam().ini) app.Write("Kestrune.ini", GetParam().ini);
    EXPECT_EQ(ReadPublicKey(app.path()), GetParam().key);
}

// The row's name becomes part of the test's name, so it must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Settings, PublicKeySetting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
