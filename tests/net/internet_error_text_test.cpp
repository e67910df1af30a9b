/*
 * Runs InternetErrorText over a table of codes and compares each result with the row's exact text;
 * codes without a text, 0 included, must give the same fallback.
 */
#include <gtest/gtest.h>

#include "net/internet_error_text.h"

namespace {

struct TextCase {
    uint32_t code;
    const char* text;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.code; }

const TextCase kCases[] = {
    {12001, "(Out of handles)"},
    {12006, "(Unrecognized Scheme : Please check the URL name in 'Fennaway.ini'.)"},
    {12007, "(Service Name Not Resolved)"},
    {12029, "(Cannot connect)"},
    {12159, "(TCP/IP not installed)"},
    {12032, "(UnKnown)"},  // a WinINet code without a text
    {0, "(UnKnown)"},
    {2, "(UnKnown)"},
};

class InternetErrorTextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(InternetErrorTextCase, Reads) { EXPECT_EQ(InternetErrorText(GetParam().code), GetParam().text); }

// The code is the test's name, which GoogleTest needs unique, so no code may appear in two rows.
INSTANTIATE_TEST_SUITE_P(Table, InternetErrorTextCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.param.code); });

}  // namespace
