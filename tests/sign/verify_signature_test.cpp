// Signatures made by the real minisign at test time, checked against the
// package's hash as the download feeds it: piece by piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sign/verify_signature.h"
#include "support/minisign_tool.h"
#include "support/temp_folder.h"

namespace {

// Bytes of every value, more than one hash block.
std::string PackageBytes() {
    std::string bytes;
    // 7 and 256 have no common factor, so any 256 bytes in a row hold every value once.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

// The piece size must not be 0, or the loop would never advance. The last piece may be shorter:
// 5000 bytes in pieces of 1024 are four full ones and one of 904.
PackageDigest DigestInPieces(const std::string& bytes, size_t piece) {
    PackageHash hash;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return hash.Final();
}

class VerifySignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with missing
        // keys.
        ASSERT_TRUE(pair.ok() && other.ok()) << "minisign -G -W failed";
        folder.Write("p.zip", package);
        ASSERT_TRUE(ParsePublicKey(pair.publicKeyLine(), key));
    }

    // Signs p.zip as it is on disk at that moment, not the package member, and overwrites the last
    // p.zip.minisig. The parsed result is returned by value and outlives that file. The checks are
    // EXPECT because the fatal ones cannot be used in a function that returns a value.
    MinisignSignature SignedBy(const MinisignKeyPair& signer, const std::string& comment,
                               bool legacy = false) {
        EXPECT_TRUE(signer.Sign(folder / "p.zip", folder / "p.zip.minisig", comment, legacy));
        MinisignSignature signature;
        EXPECT_TRUE(ParseSignatureFile(folder.Read("p.zip.minisig"), signature));
        return signature;
    }

    // Declared before the key pairs because they are constructed with it; members are built in
    // this order and destroyed in reverse.
    TempFolder folder;
    MinisignKeyPair pair{folder, "pair"};
    MinisignKeyPair other{folder, "other"};
    MinisignPublicKey key;
    const std::string package = PackageBytes();
};

TEST_F(VerifySignatureTest, GoodSignatureOfAnyPieceSizesVerifies) {
    const MinisignSignature signature = SignedBy(pair, "app.sh 2.0");
    EXPECT_EQ(signature.trustedComment, "app.sh 2.0");
    // 127 and 128 lie just below and on the 128-byte block of the BLAKE2b hash, so pieces both
    // straddle and match its blocks.
    for (size_t piece : {size_t{1}, size_t{127}, size_t{128}, size_t{1024}, package.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(VerifySignature(key, signature, DigestInPieces(package, piece)), SIGNATURE_OK);
    }
}

// What an attacker changes -> which check refuses it.
struct RefusalCase {
    const char* name;
    // Runs after signing, on the parsed signature and a copy of the package.
    std::function<void(MinisignSignature&, std::string& package, const MinisignPublicKey& ours)> tamper;
    bool byOtherKey;
    bool legacy;
    SignatureResult expected;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

const auto kNothing = [](MinisignSignature&, std::string&, const MinisignPublicKey&) {};

// The global signature covers the signature and the trusted comment. A flipped signature byte
// therefore breaks both checks, and the row expects SIGNATURE_MISMATCH: the package's signature is
// reported first. SIGNATURE_COMMENT_MISMATCH is left for cases where that one holds.
const RefusalCase kRefusals[] = {
    {"OneBytePackageFlipped", [](MinisignSignature&, std::string& p, const MinisignPublicKey&) { p[2500] ^= 1; }, false, false,
     SIGNATURE_MISMATCH},
    {"PackageCutByOneByte", [](MinisignSignature&, std::string& p, const MinisignPublicKey&) { p.pop_back(); }, false, false,
     SIGNATURE_MISMATCH},
    {"SignedByAnotherKey", kNothing, true, false, SIGNATURE_OTHER_KEY},
    // Another key's signature relabelled with our key id still fails on the bytes.
    {"AnotherKeyUnderOurId",
     [](MinisignSignature& s, std::string&, const MinisignPublicKey& ours) { s.keyId = ours.keyId; }, true,
     false, SIGNATURE_MISMATCH},
    {"TrustedCommentEdited", [](MinisignSignature& s, std::string&, const MinisignPublicKey&) { s.trustedComment = "app.sh 9.0"; },
     false, false, SIGNATURE_COMMENT_MISMATCH},
    {"SignatureByteFlipped", [](MinisignSignature& s, std::string&, const MinisignPublicKey&) { s.signature[10] ^= 1; }, false,
     false, SIGNATURE_MISMATCH},
    {"GlobalSignatureByteFlipped", [](MinisignSignature& s, std::string&, const MinisignPublicKey&) { s.globalSignature[0] ^= 1; },
     false, false, SIGNATURE_COMMENT_MISMATCH},
    {"LegacyNotPrehashed", kNothing, false, true, SIGNATURE_LEGACY},
};

// The base is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test.
class VerifySignatureRefusal : public VerifySignatureTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VerifySignatureRefusal, IsRefusedByItsCheck) {
    const RefusalCase& row = GetParam();
    MinisignSignature signature = SignedBy(row.byOtherKey ? other : pair, "app.sh 2.0", row.legacy);
    std::string bytes = package;
    row.tamper(signature, bytes, key);
    // Hashed after the tampering, while the signature was made over the intact file.
    const SignatureResult result = VerifySignature(key, signature, DigestInPieces(bytes, 1000));
    EXPECT_EQ(result, row.expected) << SignatureResultText(result);
}

INSTANTIATE_TEST_SUITE_P(Tampering, VerifySignatureRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The global signature binds the comment to this signature: one taken from
// another file signed by the same key does not carry over.
TEST_F(VerifySignatureTest, CommentAndGlobalSignatureOfAnotherFileAreRefused) {
    MinisignSignature signature = SignedBy(pair, "app.sh 2.0");
    // Changes only the file on disk; the package member still holds the first content, which is
    // hashed below.
    folder.Write("p.zip", "another package");
    const MinisignSignature elsewhere = SignedBy(pair, "app.sh 2.0");
    // Both signatures carry the same comment, so only the signature bytes under the global
    // signature differ.
    signature.globalSignature = elsewhere.globalSignature;
    EXPECT_EQ(VerifySignature(key, signature, DigestInPieces(package, 1000)), SIGNATURE_COMMENT_MISMATCH);
}

TEST(SignatureResultText, EveryResultHasItsOwnText) {
    std::vector<std::string> texts;
    // Relies on the results being numbered without gaps from SIGNATURE_OK to
    // SIGNATURE_COMMENT_MISMATCH; one added after the last would not be visited.
    for (int result = SIGNATURE_OK; result <= SIGNATURE_COMMENT_MISMATCH; ++result) {
        texts.push_back(SignatureResultText(static_cast<SignatureResult>(result)));
    }
    // std::unique finds only neighbouring duplicates, so the texts are sorted first; it returns
    // the end when there are none.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "unknown signature result"), 0);
}

}  // namespace
