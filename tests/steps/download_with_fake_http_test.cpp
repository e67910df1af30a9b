// The package download on a scripted network, no server: what each reply
// leaves in the work folder, how the package and its signature are opened,
// and the user's stop request.

#include <gtest/gtest.h>
#include <zstd.h>

#include <functional>

#include "res/window_texts.h"
#include "steps/download_package.h"
#include "steps/package_signature.h"
#include "support/release_fixture.h"
#include "support/fake_http.h"
#include "support/log_tail.h"
#include "support/minisign_tool.h"
#include "support/temp_folder.h"

namespace {

// Replaces the network with a script: a test queues replies in host.http.script, runs the
// download, then reads host.http.requests for what was opened, how many reads it took and whether
// it was released. Replies are matched to requests by position, so a script has to follow the
// order in which the download asks. Without a public key a run opens the package alone. With one
// it opens the compressed manifest, the plain manifest if the first is of no use, the manifest's
// signature, the package and last the package's signature. Those tests sign with a key pair made
// for each test, so signatures and key ids are never fixed text.
const std::string kServer = "127.0.0.1:8080";
const std::string kPackageUrl = "http://" + kServer + "/update/v2/p.zip";

// The one way the package and its signature are opened.
std::string PackageOpening(const std::string& url) { return "GET " + url + " as MyWeb, direct"; }

class FakeDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { host.job.serverHost = kServer; }
    TempFolder work;
    FakeHttpHost host;
};

// Changes only the announced length and leaves the body alone, so a reply can promise far more
// than it holds.
FakeReply AnnouncedAs(uint64_t length, FakeReply reply) {
    reply.length = length;
    return reply;
}

// What the server sends -> what the file holds and the count returned; the
// reads include the empty one that ends a transfer, or the one that fails.
struct StoreCase {
    const char* name;
    FakeReply reply;
    bool kept;  // a file is left
    std::string stored;
    int reads;
};

void PrintTo(const StoreCase& row, std::ostream* out) { *out << row.name; }

// The read counts follow from pieces of 1024 bytes: 2500 bytes take three reads and 5000 take
// five, plus the empty one at the end. In the cut row the extra read is the one that fails. A
// reset on the first read still leaves an empty file, as the file is there by then, while a
// request that fails outright, or a length of 2^62, ends before any read and creates none.
const StoreCase kStores[] = {
    {"Package", Reply(200, "PK\x03\x04 package"), true, "PK\x03\x04 package", 1 + 1},
    {"NotFoundPageIsStored", Reply(404, "<h1>Not Found</h1>"), true, "<h1>Not Found</h1>", 1 + 1},
    {"EmptyBodyMakesOneEmptyRead", Reply(200, ""), true, "", 1},
    {"BytesUnchanged", Reply(200, std::string("\0\r\n\x1A\xFF%41+", 8)), true, std::string("\0\r\n\x1A\xFF%41+", 8),
     1 + 1},
    {"PiecesOfAKilobyte", Reply(200, std::string(2500, 'b')), true, std::string(2500, 'b'), 3 + 1},
    {"NoLength", UnannouncedReply(std::string(5000, 'n')), true, std::string(5000, 'n'), 5 + 1},
    {"CutShortKeepsWhatArrived", CutReply(std::string(300, 'z'), 1000), true, std::string(300, 'z'), 1 + 1},
    {"ResetAtOnceLeavesAnEmptyFile", CutReply("", 1000, 12031), true, "", 1},
    {"UnreachableLeavesNoFile", Failure(12029), false, "", 0},
    {"NameNotResolvedLeavesNoFile", Failure(12007), false, "", 0},
    {"LongerThanTheDiskNeverStarts", AnnouncedAs(1ull << 62, Reply(200, "PK")), false, "", 0},
};

class FakeDownloadStore : public FakeDownloadTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(FakeDownloadStore, LeavesWhatTheReplyGives) {
    const StoreCase& row = GetParam();
    host.http.script = {row.reply};
    EXPECT_EQ(DownloadToFile(kPackageUrl, work / "p.zip", host.http), row.stored.size());
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_EQ(host.http.requests[0].sent, PackageOpening(kPackageUrl));
    EXPECT_EQ(host.http.requests[0].reads, row.reads);
    // The request has to be let go on each of these paths, including the ones that fail before a
    // read.
    EXPECT_TRUE(host.http.requests[0].released);
    ASSERT_EQ(work.Exists("p.zip"), row.kept);
    if (row.kept) {
        EXPECT_EQ(work.Read("p.zip"), row.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, FakeDownloadStore, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

// The step goes on whatever the reply: unpacking finds out.
TEST_F(FakeDownloadTest, StepOpensThePackageOfTheJobAndGoesOn) {
    host.http.script = {Failure(12029)};
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_EQ(host.http.requests[0].sent, PackageOpening(kPackageUrl));
    EXPECT_FALSE(work.Exists("p.zip"));
    // The failed transfer is not shown to the user by this step.
    EXPECT_TRUE(host.errors.empty());
}

// The user asks to stop after 16 KiB of 64: the read under way gives up,
// no further read is made and the partial package goes.
TEST_F(FakeDownloadTest, StopMidwayEndsTheTransferAndRemovesThePartialPackage) {
    FakeReply reply = Reply(200, std::string(64 << 10, 'p'));
    // The callback gets the number of bytes already read. Sixteen reads of 1024 bring it to 16384,
    // so the stop is raised just before the 17th, which is the one counted as + 1 below.
    reply.beforeRead = [this](uint64_t read) {
        if (read >= (16u << 10)) host.stop = true;
    };
    host.http.script = {reply};
    EXPECT_EQ(DownloadPackage(host, "", "p.zip", work.path()), StepOutcome::Stop);
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_EQ(host.http.requests[0].reads, 16 + 1);
    EXPECT_TRUE(host.http.requests[0].released);
    EXPECT_FALSE(work.Exists("p.zip"));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_FALSE(host.progressTexts.empty());
    // 65536 bytes are 0.066 MB, which rounds to the 0.1 shown as the total.
    EXPECT_EQ(host.progressTexts[0], "0.0 MB / 0.1 MB · 0.0 MB/s");
}

// The message part of each log line: "[INFO]  ... [f:1] : text" -> "text".
std::vector<std::string> Messages(const LogTail& tail) {
    std::vector<std::string> messages;
    // The 4 is the length of the "] : " searched for. Each line has to contain it: otherwise npos
    // + 4 wraps round to 3 and the text just loses its first three characters.
    for (const std::string& line : tail.Lines()) messages.push_back(line.substr(line.find("] : ") + 4));
    return messages;
}

// What the release check logs of the test's release, with nothing installed before.
const std::string kReleaseLine = "release : app.sh 2.0, release 1; no installed release is known, any release is taken";

// With a PUBLIC_KEY: the release manifest and its signature, the package,
// then its signature, made by the real minisign.
class FakeSignedDownloadTest : public FakeDownloadTest {
protected:
    void SetUp() override {
        // The override hides the base's SetUp, so it has to be called here or the job would have
        // no server.
        FakeDownloadTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with
        // half-made keys.
        ASSERT_TRUE(vendor.ok()) << "minisign -G -W failed";
        host.job.publicKey = vendor.publicKeyLine();
        host.job.targetProgram = "app.sh";
        host.log = &log.logger;
        // Signed in a folder of its own: the work folder starts without a p.zip, and what the
        // tests find there later can only come from the download.
        keys.Write("p.zip", package);
        // The last argument becomes the signature's trusted comment, which the log line of a good
        // signature repeats.
        ASSERT_TRUE(vendor.Sign(keys / "p.zip", keys / "p.zip.minisig", "app.sh 2.0"));
        signature = keys.Read("p.zip.minisig");
        release = SignTestRelease(vendor, keys, package);
        ASSERT_TRUE(release.ok);
    }


    // Gives an empty string when the key line does not parse, and the expected log lines built
    // from it then hold no id.
    std::string KeyId() const {
        MinisignPublicKey key;
        return ParsePublicKey(vendor.publicKeyLine(), key) ? KeyIdText(key.keyId) : "";
    }

    // Has to stay above the key pair: members are initialised in the order they are declared, and
    // vendor is built from this folder.
    TempFolder keys;
    MinisignKeyPair vendor{keys, "vendor"};
    PrivateLog log;
    const std::string package = "PK\x03\x04" + std::string(3000, 'p');
    std::string signature;
    TestRelease release;
};

// The manifest as publish compresses it is taken where it decodes; else the plain one.
TEST_F(FakeSignedDownloadTest, TheCompressedManifestIsTakenWhereItDecodes) {
    std::string frame(ZSTD_compressBound(release.manifest.size()), '\0');
    // The buffer starts at the worst-case size and is cut to what was written. An error code from
    // zstd would be a huge number here and make resize throw.
    frame.resize(ZSTD_compress(&frame[0], frame.size(), release.manifest.data(), release.manifest.size(), 19));
    // Without its last four bytes the frame is incomplete, so it cannot decode to the whole
    // manifest.
    const std::string broken = frame.substr(0, frame.size() - 4);
    for (const std::string& served : {frame, broken}) {
        // The same host serves both rounds, so the first round's requests have to go or the counts
        // and indexes below would be off.
        host.http.requests.clear();
        std::deque<FakeReply> replies = {Reply(200, served)};
        // Only the broken frame sends the step to the plain manifest, so its script has five
        // replies and the whole frame's has four. A reply too many at this place would be taken
        // for the signature.
        if (served == broken) replies.push_back(Reply(200, release.manifest));
        for (const FakeReply& reply : {Reply(200, release.signature), Reply(200, package), Reply(200, signature)}) {
            replies.push_back(reply);
        }
        host.http.script = replies;
        EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
        ASSERT_EQ(host.http.requests.size(), served == broken ? 5u : 4u);
        EXPECT_EQ(host.http.requests[0].sent, PackageOpening(kPackageUrl + ".manifest.zst"));
        EXPECT_EQ(host.http.requests[1].sent,
                  PackageOpening(kPackageUrl + (served == broken ? ".manifest" : ".manifest.minisig")));
    }
}

TEST_F(FakeSignedDownloadTest, ManifestPackageAndSignaturesAreOpenedAlike) {
    // AfterRelease puts the replies to the three release requests in front of these two, which
    // makes the five counted below.
    host.http.script = AfterRelease(release, {Reply(200, package), Reply(200, signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Next);
    ASSERT_EQ(host.http.requests.size(), 5u);
    EXPECT_EQ(host.http.requests[0].sent, PackageOpening(kPackageUrl + ".manifest.zst"));
    EXPECT_EQ(host.http.requests[1].sent, PackageOpening(kPackageUrl + ".manifest"));
    EXPECT_EQ(host.http.requests[2].sent, PackageOpening(kPackageUrl + ".manifest.minisig"));
    EXPECT_EQ(host.http.requests[3].sent, PackageOpening(kPackageUrl));
    EXPECT_EQ(host.http.requests[4].sent, PackageOpening(kPackageUrl + ".minisig"));
    for (const auto& request : host.http.requests) EXPECT_TRUE(request.released);
    EXPECT_EQ(work.Read("p.zip"), package);
    // Both lines in this order and nothing else: the release is checked before the package's
    // signature.
    EXPECT_EQ(Messages(log.tail), (std::vector<std::string>{kReleaseLine, "signature : key " + KeyId() +
                                                                              ", trusted comment: app.sh 2.0"}));
    EXPECT_TRUE(host.errors.empty());
}

// How the signature's request ends -> the reason its log line gives.
struct SignatureFailureCase {
    const char* name;
    // A function and not a finished reply, because the table is built before any test runs, while
    // the signature it cuts exists only after SetUp.
    std::function<FakeReply(const std::string& signature)> reply;
    std::string reason;
};

void PrintTo(const SignatureFailureCase& row, std::ostream* out) { *out << row.name; }

// CutReply without an error code ends in 12030, as the CutShort row shows; the reset row passes
// its own. Unlike a package, whose 404 page is stored as it comes, a signature answered with an
// error status is refused and its body is not used.
const SignatureFailureCase kSignatureFailures[] = {
    {"NameNotResolved", [](const std::string&) { return Failure(12007); }, "no signature file (network error 12007)"},
    {"Timeout", [](const std::string&) { return Failure(12002); }, "no signature file (network error 12002)"},
    {"ServerError", [](const std::string&) { return Reply(500, "oops"); }, "no signature file (HTTP status 500)"},
    {"CutShort", [](const std::string& whole) { return CutReply(whole.substr(0, 40), whole.size()); },
     "no signature file (network error 12030)"},
    {"ResetBeforeAnyByte", [](const std::string& whole) { return CutReply("", whole.size(), 12031); },
     "no signature file (network error 12031)"},
};

class FakeSignatureFailure : public FakeSignedDownloadTest,
                             public ::testing::WithParamInterface<SignatureFailureCase> {};

TEST_P(FakeSignatureFailure, RefusesThePackageAndSaysWhy) {
    host.http.script = AfterRelease(release, {Reply(200, package), GetParam().reply(signature)});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Stop);
    // The failed signature request is the fifth and last, so it is not made again.
    EXPECT_EQ(host.http.requests.size(), 5u);
    // The user sees the same text whatever went wrong; the reason and the key id appear only in
    // the log.
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
    EXPECT_EQ(Messages(log.tail),
              (std::vector<std::string>{kReleaseLine, "signature refused : " + GetParam().reason + "; key " + KeyId()}));
    // The package had arrived whole before its signature was asked for, so its absence shows that
    // it was removed again.
    EXPECT_FALSE(work.Exists("p.zip"));
}

INSTANTIATE_TEST_SUITE_P(Requests, FakeSignatureFailure, ::testing::ValuesIn(kSignatureFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Stop while the signature arrives: nothing is shown or logged as a refusal,
// and the package goes.
TEST_F(FakeSignedDownloadTest, StopWhileTheSignatureArrivesRemovesThePackageQuietly) {
    FakeReply slow = Reply(200, signature);
    // Raises the stop before the signature's first read, when the package is already complete.
    slow.beforeRead = [this](uint64_t) { host.stop = true; };
    host.http.script = AfterRelease(release, {Reply(200, package), slow});
    EXPECT_EQ(DownloadPackage(host, "v2", "p.zip", work.path()), StepOutcome::Stop);
    ASSERT_EQ(host.http.requests.size(), 5u);
    // Index 4 is the package's signature. The read under way when the stop came is counted, and no
    // second one follows.
    EXPECT_EQ(host.http.requests[4].reads, 1);
    EXPECT_TRUE(host.errors.empty());
    // The release check had already passed and logged its line; the interrupted signature adds
    // none.
    EXPECT_EQ(Messages(log.tail), std::vector<std::string>{kReleaseLine});
    EXPECT_FALSE(work.Exists("p.zip"));
}

}  // namespace
