// The download with a PUBLIC_KEY, against a real server on 127.0.0.1 and
// keys and signatures made by the real minisign: the requests, the file it
// leaves, what it shows and logs, and whether it goes on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>

#include "res/window_texts.h"
#include "signed_download_test.h"
#include "steps/package_signature.h"
#include "support/loopback_server.h"

namespace {

// The baseline the refusal cases depart from: nothing is altered after signing, so the step goes
// on and the package stays in the work folder byte for byte.
TEST_F(SignedDownloadTest, GoodSignatureKeepsThePackageLogsTheCommentAndGoesOn) {
    Publish(vendor);
    EXPECT_EQ(Download(), StepOutcome::Next);
    const std::string hostPort = host.job.serverHost;
    // Comparing whole vectors pins the order as well as the set: the compressed manifest name is
    // tried first, then the plain one, then its signature, and only then the package and its own
    // signature.
    EXPECT_EQ(site.Requests(),
              (std::vector<std::string>{Request("/update/v2/p.zip.manifest.zst", hostPort),
                                        Request("/update/v2/p.zip.manifest", hostPort),
                                        Request("/update/v2/p.zip.manifest.minisig", hostPort),
                                        Request("/update/v2/p.zip", hostPort),
                                        Request("/update/v2/p.zip.minisig", hostPort)}));
    EXPECT_EQ(work.Read("PatchTemp/p.zip"), package);
    EXPECT_EQ(Messages(log.tail), (std::vector<std::string>{kReleaseLine, "signature : key " + KeyId(vendor) +
                                                                              ", trusted comment: app.sh 2.0"}));
    // rfind with position 0 can match only at the start, so this is a prefix test on the second
    // log line. Any other text gives npos, not 0.
    EXPECT_EQ(log.tail.Lines()[1].rfind("[INFO] ", 0), 0u);
    EXPECT_TRUE(host.errors.empty());
}

// What reaches the updater -> the reason its log line gives.
using Files = std::map<std::string, std::string>;

// One row of the refusal table. The first two flags choose how the files are signed; tamper then
// changes the served files, so the signatures still belong to the unaltered content.
struct RefusalCase {
    const char* name;
    bool byStranger;
    bool legacy;
    std::function<void(Files&)> tamper;
    std::string reason;  // "$KEY" and "$STRANGER" stand for the key ids
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

// For rows where the signing itself is the reason for refusal, so the served files stay as
// published.
const auto kAsSigned = [](Files&) {};

// A reason names the signature's key only where a key id could be read from the signature; the
// missing, garbage and oversized files give $KEY alone. The oversized one is 20000 bytes, above
// the 16384 named in its message.
const RefusalCase kRefusals[] = {
    {"OneBytePackageFlipped", false, false, [](Files& f) { f["/update/v2/p.zip"][1500] ^= 1; },
     "the signature does not match the package; key $KEY, signature's key $KEY"},
    {"SignedByAnotherKey", true, false, kAsSigned, "signed by another key; key $KEY, signature's key $STRANGER"},
    {"SignatureMissing", false, false, [](Files& f) { f.erase("/update/v2/p.zip.minisig"); },
     "no signature file (HTTP status 404); key $KEY"},
    {"GarbageSignature", false, false, [](Files& f) { f["/update/v2/p.zip.minisig"] = "<h1>hi</h1>"; },
     "the signature file is not a minisign signature; key $KEY"},
    {"HugeSignature", false, false, [](Files& f) { f["/update/v2/p.zip.minisig"] = std::string(20000, 'u'); },
     "the signature file is not a minisign signature (larger than 16384 bytes); key $KEY"},
    {"TrustedCommentEdited", false, false,
     [](Files& f) {
         std::string& file = f["/update/v2/p.zip.minisig"];
         // Both texts are 10 characters, so the file keeps its length and only the comment
         // differs. If the comment were absent, find would return npos and replace would throw
         // instead of leaving the file untouched.
         file.replace(file.find("app.sh 2.0"), 10, "app.sh 9.9");
     },
     "the global signature does not match the trusted comment; key $KEY, signature's key $KEY"},
    {"LegacySignature", false, true, kAsSigned,
     "legacy signature (Ed); only prehashed signatures (ED) are accepted; key $KEY, signature's key $KEY"},
};

class SignedDownloadRefusal : public SignedDownloadTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

// Works on its own copy of the text. With ids A1 and B2, "key $KEY, signature's key $STRANGER"
// becomes "key A1, signature's key B2".
std::string WithKeyIds(std::string text, const std::string& key, const std::string& stranger) {
    for (const auto& [mark, id] : {std::pair<std::string, std::string>{"$KEY", key}, {"$STRANGER", stranger}}) {
        // Each search starts again from the beginning until no mark is left, so an id must never
        // contain its own mark or the loop would not end.
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), id);
    }
    return text;
}

TEST_P(SignedDownloadRefusal, ShowsLogsWhyRemovesThePackageAndStops) {
    const RefusalCase& row = GetParam();
    Publish(row.byStranger ? stranger : vendor, row.legacy);
    // Must come after Publish, which fills the files, and before Download, which fetches them.
    row.tamper(site.files);
    EXPECT_EQ(Download(), StepOutcome::Stop);
    // Every row gets as far as the package signature, even when that file is missing: the request
    // answered with 404 counts too.
    EXPECT_EQ(site.Requests().size(), 5u);
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
    EXPECT_EQ(Messages(log.tail),
              (std::vector<std::string>{kReleaseLine, "signature refused : " +
                                                          WithKeyIds(row.reason, KeyId(vendor), KeyId(stranger))}));
    EXPECT_EQ(log.tail.Lines()[1].rfind("[ERROR] ", 0), 0u);
    EXPECT_FALSE(work.Exists("PatchTemp/p.zip"));
    // Only the package is removed; the folder and its other content stay.
    EXPECT_TRUE(work.Exists("PatchTemp/.keep"));
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tampering, SignedDownloadRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A key the updater cannot use stops the step before anything is fetched.
TEST_F(SignedDownloadTest, MalformedKeyRequestsNothing) {
    // Everything is published all the same, so the empty request list below comes from the key and
    // not from a lack of files.
    Publish(vendor);
    host.job.publicKey = "RWSnot+a+key";
    EXPECT_EQ(Download(), StepOutcome::Stop);
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
    EXPECT_EQ(Messages(log.tail),
              std::vector<std::string>{"signature refused : PUBLIC_KEY is not a minisign public key (RWSnot+a+key)"});
    EXPECT_FALSE(work.Exists("PatchTemp/p.zip"));
}

TEST_F(SignedDownloadTest, UnreachableServerIsAMissingManifest) {
    ClosedPort closed;
    host.job.serverHost = closed.hostPort();
    EXPECT_EQ(Download(), StepOutcome::Stop);
    // The window shows the same text as for a bad signature; only the log tells that the manifest
    // could not be fetched.
    EXPECT_EQ(host.errors, std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)});
    EXPECT_EQ(Messages(log.tail),
              std::vector<std::string>{"release refused : no release manifest (network error 12029)"});
}

// Esc while the signature is on its way: the fetch ends at once, nothing is
// shown or logged as a refusal, and the package goes.
TEST_F(SignedDownloadTest, StopWhileTheSignatureArrivesRemovesThePackageQuietly) {
    // These three are declared before the server because its handler uses them by reference, and
    // so they outlive it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> serverGaveUp{false};  // the fetch ended only when the server did
    Publish(vendor);
    LoopbackServer slow([&](TestSocket socket, const std::string& request) {
        // Cuts the path out of the request line. In "GET /update/v2/p.zip HTTP/1.1" the path
        // starts at 4 and the next space is at 20, which leaves 16 characters.
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        if (target != "/update/v2/p.zip.minisig") {
            // operator[] gives an empty body for a name that was not published, so this server
            // answers 200 where a 404 might be expected.
            SendAll(socket, HttpReply("200 OK", site.files[target]));
            return;
        }
        host.stop = true;  // as the window's thread sets it
        // The header promises 300 bytes but only the first few follow, so the client is left
        // waiting for the rest when the stop takes effect.
        SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\nuntrusted comment: ");
        // Keeps the connection open for up to 10 s. Closing it at once would end the fetch by
        // itself and prove nothing about the stop.
        serverGaveUp = released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout;
    });
    host.job.serverHost = slow.hostPort();
    EXPECT_EQ(Download(), StepOutcome::Stop);
    // Checked before the release below: a fetch ended by the stop returns while the handler is
    // still waiting, so the flag is still false.
    EXPECT_FALSE(serverGaveUp);
    release.set_value();
    EXPECT_EQ(slow.Requests().size(), 5u);
    EXPECT_TRUE(host.errors.empty());
    // The release line shows that the manifest had already been accepted; the interrupted
    // signature adds no line of its own.
    EXPECT_EQ(Messages(log.tail), std::vector<std::string>{kReleaseLine});
    EXPECT_FALSE(work.Exists("PatchTemp/p.zip"));
}

}  // namespace
