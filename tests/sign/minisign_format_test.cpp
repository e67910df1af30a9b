// minisign's key line and signature file, read from the bytes minisign
// writes; every other shape is refused.

#include <gtest/gtest.h>

#include "sign/minisign_format.h"

namespace {

// Made by minisign 0.11: "minisign -G -W", then "minisign -S -t 'app.sh 2.0'".
const std::string kKey = "RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7";
// The id that both the key line and the signature carry, in the form KeyIdText prints it.
const std::string kKeyId = "85237C5E7CBF5481";
const std::string kUntrusted = "untrusted comment: signature from minisign secret key";
const std::string kSignature =
    "RUSBVL98XnwjhSCmsX87hFvwEPx9ggtj1vtCt+6DWQHiVS2IGSmObvOAfu4BaSk1/WXsvPquwJ3BKXIFEKM274XN+nPCa4mcAQ8=";
const std::string kTrusted = "trusted comment: app.sh 2.0";
const std::string kGlobal =
    "o3HEdkjPlc6LvWcCb8Bo/6XxYZGSAdv3VB2pDGTZT1Uqs7d/tVDvlSdQjJhTOsCDoitI8eZbsnDZaYxc6INoBw==";
// The same signature's bytes behind the legacy "Ed" and an unknown "EX".
const std::string kLegacySignature = "RW" + kSignature.substr(2);
// Spelled out from the start because base64 packs six bits to a character, so the third character
// holds the low four bits of the second algorithm byte. "D" and "d" share those bits, and swapping
// two characters is enough for the legacy line; "X" has others, so the third character changes
// too.
const std::string kUnknownSignature =
    "RViBVL98XnwjhSCmsX87hFvwEPx9ggtj1vtCt+6DWQHiVS2IGSmObvOAfu4BaSk1/WXsvPquwJ3BKXIFEKM274XN+nPCa4mcAQ8=";

// Puts the line end after the fourth line as well, so a text without a final one has to be joined
// by hand, as the NoFinalLineEnd row does.
std::string File(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                 const std::string& end = "\n") {
    return a + end + b + end + c + end + d + end;
}

struct KeyCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters and
    // digits.
    const char* name;
    std::string line;
    bool parses;
};

void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

// A key line is 56 characters for 42 bytes: 2 of algorithm, 8 of key id and 32 of key. CutShort
// (39 bytes), LastByteMissing (41) and LongerByFourCharacters (45) are still well-formed base64,
// so it is the length that must refuse them. These strings are built from the constants above,
// which therefore have to stay defined before the table.
const KeyCase kKeys[] = {
    {"AsMinisignWritesIt", kKey, true},
    {"Empty", "", false},
    {"CutShort", kKey.substr(0, 52), false},
    {"LastByteMissing", "RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1No=", false},
    {"LongerByFourCharacters", kKey + "AAAA", false},
    {"SignatureAlgorithmED", "RUSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR+cTp3r1Nr7", false},
    {"SpaceInside", kKey.substr(0, 20) + " " + kKey.substr(20), false},
    {"TrailingLineEnd", kKey + "\n", false},
    {"UrlSafeAlphabet", "RWSBVL98XnwjhZna7s843kvYQA19xmuP6vFu6m0fTMeHeR-cTp3r1Nr7", false},
    {"WholePubFile", "untrusted comment: minisign public key 85237C5E7CBF5481\n" + kKey, false},
    {"SignatureLine", kSignature, false},
};

class PublicKeyLine : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PublicKeyLine, ParsesOnlyMinisignsShape) {
    MinisignPublicKey key;
    // A wrong answer ends the test here, so the key is not read after a parse that failed
    // unexpectedly.
    ASSERT_EQ(ParsePublicKey(GetParam().line, key), GetParam().parses);
    if (GetParam().parses) {
        EXPECT_EQ(KeyIdText(key.keyId), kKeyId);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, PublicKeyLine, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignatureCase {
    const char* name;
    std::string text;
    bool parses;
    // What follows "trusted comment: ", unchanged; compared only when the text parses.
    std::string trustedComment;
};

void PrintTo(const SignatureCase& row, std::ostream* out) { *out << row.name; }

// The signature line decodes to 74 bytes (2 + 8 + 64) and the global one to 64, so the shortened
// rows, 96 and 84 characters, give 72 and 63. The legacy algorithm parses here because refusing it
// is left to VerifySignature. FifthLine adds just one line end, so even an empty extra line
// counts. The zero-byte comment passes its length of 20 (17 for the prefix, 3 for the rest), since
// a plain literal would end at the zero.
const SignatureCase kSignatures[] = {
    {"AsMinisignWritesIt", File(kUntrusted, kSignature, kTrusted, kGlobal), true, "app.sh 2.0"},
    {"CrLfLineEnds", File(kUntrusted, kSignature, kTrusted, kGlobal, "\r\n"), true, "app.sh 2.0"},
    {"NoFinalLineEnd", kUntrusted + "\n" + kSignature + "\n" + kTrusted + "\n" + kGlobal, true,
     "app.sh 2.0"},
    {"EmptyTrustedComment", File(kUntrusted, kSignature, "trusted comment: ", kGlobal), true, ""},
    {"CommentKeepsItsSpaces", File(kUntrusted, kSignature, "trusted comment:  a\tb ", kGlobal), true,
     " a\tb "},
    {"LegacyAlgorithmParses", File(kUntrusted, kLegacySignature, kTrusted, kGlobal), true, "app.sh 2.0"},
    {"UnknownAlgorithm", File(kUntrusted, kUnknownSignature, kTrusted, kGlobal), false, ""},
    {"Empty", "", false, ""},
    {"Garbage", "<html>Not Found</html>\n", false, ""},
    {"ThreeLines", kUntrusted + "\n" + kSignature + "\n" + kTrusted + "\n", false, ""},
    {"FifthLine", File(kUntrusted, kSignature, kTrusted, kGlobal) + "\n", false, ""},
    {"NoUntrustedPrefix", File("signature from minisign", kSignature, kTrusted, kGlobal), false, ""},
    {"NoTrustedPrefix", File(kUntrusted, kSignature, "app.sh 2.0", kGlobal), false, ""},
    {"TrustedPrefixWithoutSpace", File(kUntrusted, kSignature, "trusted comment:app.sh", kGlobal), false,
     ""},
    {"SignatureCutShort", File(kUntrusted, kSignature.substr(0, 96), kTrusted, kGlobal), false, ""},
    {"GlobalSignatureCutShort", File(kUntrusted, kSignature, kTrusted, kGlobal.substr(0, 84)), false, ""},
    {"LinesSwapped", File(kUntrusted, kGlobal, kTrusted, kSignature), false, ""},
    {"ZeroByteInComment", File(kUntrusted, kSignature, std::string("trusted comment: a\0b", 20), kGlobal),
     false, ""},
};

class SignatureFile : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureFile, ParsesOnlyMinisignsShape) {
    MinisignSignature signature;
    ASSERT_EQ(ParseSignatureFile(GetParam().text, signature), GetParam().parses);
    if (!GetParam().parses) return;
    EXPECT_EQ(signature.trustedComment, GetParam().trustedComment);
    // Holds for the legacy row too, as only its algorithm bytes differ.
    EXPECT_EQ(KeyIdText(signature.keyId), kKeyId);
    // The first signature byte and the last global signature byte, as decoded.
    EXPECT_EQ(signature.signature[0], 0x20);
    // Index 63 is the last of 64 bytes; checking one end of each field would reveal a copy from a
    // shifted offset.
    EXPECT_EQ(signature.globalSignature[63], 0x07);
}

INSTANTIATE_TEST_SUITE_P(Files, SignatureFile, ::testing::ValuesIn(kSignatures),
                         [](const auto& info) { return std::string(info.param.name); });

// As minisign.pub's comment names the key: "minisign public key 22D311404FF29E7".
TEST(KeyIdText, IsMinisignsLittleEndianHexWithoutLeadingZeros) {
    // The bytes are printed last to first: 0x85 comes first in the text and 0x81 last.
    EXPECT_EQ(KeyIdText({0x81, 0x54, 0xBF, 0x7C, 0x5E, 0x7C, 0x23, 0x85}), "85237C5E7CBF5481");
    // Only zeros at the front go: the last byte, 0x02, prints as "2", while 0x04 in the middle
    // keeps both digits.
    EXPECT_EQ(KeyIdText({0xE7, 0x29, 0xFF, 0x04, 0x14, 0x31, 0x2D, 0x02}), "22D311404FF29E7");
    EXPECT_EQ(KeyIdText({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
}

}  // namespace
