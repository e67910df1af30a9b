// Environment and time zone on Windows.

#include "support/environment.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace {

// scripts/wine-run knows it too: the test asked to be run again.
constexpr int kRunAgainInAnotherZone = 75;

std::vector<std::string> Split(const char* text, char separator) {
    std::vector<std::string> pieces;
    if (text == nullptr || *text == '\0') return pieces;
    std::string piece;
    for (const char* c = text;; ++c) {
        if (*c == separator || *c == '\0') {
            pieces.push_back(piece);
            piece.clear();
            if (*c == '\0') return pieces;
        } else {
            piece += *c;
        }
    }
}

}  // namespace

void SetEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable.
void UnsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

// The C runtime takes TZ at once. The system's zone, which the platform's
// clock reads, is the process's from its start: under Wine it is the zone
// of TZ when the prefix's wineserver started. So a test that asks for a zone
// its process did not start in is run again from its start:
// scripts/wine-run names a file in VELMORA_WINE_RERUN, the zones asked for
// so far go there, one a line, after a line "# " and the asking test (or
// suite, from its set-up), and the process ends at once. The run again
// starts in the last of them and finds them all, "|" between, in
// VELMORA_TIME_ZONES: as long as the test asks for those in that order, it
// goes on. Where the run again holds more tests than the one that asked
// (scripts/wine-tests; VELMORA_TIME_ZONES_FOR names the one), every other
// test goes on only when it asks for the zone the process started in.
void UseTimeZone(const std::string& rule) {
    _putenv_s("TZ", rule.substr(0, rule.find(',')).c_str());
    _tzset();

    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    std::string asker = tests.current_test_suite() != nullptr ? tests.current_test_suite()->name() : "";
    if (tests.current_test_info() != nullptr) asker += std::string(".") + tests.current_test_info()->name();
    static std::string lastAsker;
    static std::vector<std::string> asked;
    if (asker != lastAsker) asked.clear();
    lastAsker = asker;
    asked.push_back(rule);

    const std::vector<std::string> started = Split(getenv("VELMORA_TIME_ZONES"), '|');
    const char* startedFor = getenv("VELMORA_TIME_ZONES_FOR");
    bool same;
    if (startedFor == nullptr || asker == startedFor) {
        same = asked.size() <= started.size();
        for (size_t i = 0; same && i < asked.size(); ++i) same = asked[i] == started[i];
    } else {
        same = !started.empty() && started.back() == rule;
    }
    if (same) return;

    const char* request = getenv("VELMORA_WINE_RERUN");
    std::FILE* file = request != nullptr ? std::fopen(request, "wb") : nullptr;
    if (file == nullptr) {
        std::fprintf(stderr,
                     "the time zone TZ=%s can only be had from the start of the process: "
                     "run the test through scripts/wine-run\n",
                     rule.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::fprintf(file, "# %s\n", asker.c_str());
    for (const std::string& zone : asked) std::fprintf(file, "%s\n", zone.c_str());
    std::fclose(file);
    std::fflush(nullptr);
    std::_Exit(kRunAgainInAnotherZone);
}
