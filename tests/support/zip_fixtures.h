#pragma once
// Archives that real writers made on the build machine
// (tests/zip/make_zip_fixtures.py), the same for the tests of every system.
// The program that includes this names their folder in VELMORA_ZIP_FIXTURES.

#include <string>

inline std::string ZipFixture(const std::string& relative) {
    return std::string(VELMORA_ZIP_FIXTURES) + "/" + relative;
}
