// The network error table's look-ups, and what each gives for a code
// without a row.

#include <gtest/gtest.h>

#include <string>

#include "net/internet_error_text.h"
#include "platform/network_errors.h"

namespace {

TEST(NetworkErrors, LookUpsFindTheirRow) {
    EXPECT_EQ(InternetErrorText(platform::ERROR_INTERNET_CANNOT_CONNECT), "(Cannot connect)");
    EXPECT_STREQ(platform::NetworkErrorName(12007), "ERROR_INTERNET_NAME_NOT_RESOLVED");
    EXPECT_TRUE(platform::NetworkErrorCanPass(platform::ERROR_INTERNET_TIMEOUT));
    EXPECT_FALSE(platform::NetworkErrorCanPass(platform::ERROR_INTERNET_NAME_NOT_RESOLVED));
}

// Codes without a row: a WinINet code the table leaves out, success, a
// system code, and a row without a text.
TEST(NetworkErrors, CodesWithoutARowFallBack) {
    for (const uint32_t code : {12032u, 0u, 2u, 87u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(InternetErrorText(code), "(UnKnown)");
        EXPECT_STREQ(platform::NetworkErrorName(code), "?");
        EXPECT_FALSE(platform::NetworkErrorCanPass(code));
    }
    EXPECT_EQ(platform::NetworkErrorText(platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE), nullptr);
    EXPECT_EQ(InternetErrorText(platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE), "(UnKnown)");
}

std::string Shown(const char* text) { return text != nullptr ? text : "(UnKnown)"; }

// Every row is the one its code finds: no code has two rows.
TEST(NetworkErrors, EveryRowIsFoundByItsCode) {
#define VELMORA_CHECK_ROW(name, code, text, passes)                  \
    EXPECT_STREQ(platform::NetworkErrorName(platform::name), #name); \
    EXPECT_EQ(InternetErrorText(code), Shown(text));                 \
    EXPECT_EQ(platform::NetworkErrorCanPass(code), passes);
    VELMORA_NETWORK_ERRORS(VELMORA_CHECK_ROW)
#undef VELMORA_CHECK_ROW
}

}  // namespace
