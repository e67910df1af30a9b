#pragma once
// The signed download's tests: a site on 127.0.0.1 that serves the
// package and its signature as the vendor published them, keys of the real
// minisign, the work folder and the log.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sign/minisign_format.h"
#include "steps/download_package.h"
#include "support/log_tail.h"
#include "support/loopback_server.h"
#include "support/minisign_tool.h"
#include "support/recording_host.h"
#include "support/release_fixture.h"
#include "support/temp_folder.h"

// What the release check logs of the test's release, with nothing installed before.
const std::string kReleaseLine = "release : app.sh 2.0, release 1; no installed release is known, any release is taken";

inline std::string Request(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: MyWeb\r\n\r\n";
}

// The message part of each log line: "[INFO]  ... [f:1] : text" -> "text".
inline std::vector<std::string> Messages(const LogTail& tail) {
    std::vector<std::string> messages;
    for (const std::string& line : tail.Lines()) messages.push_back(line.substr(line.find("] : ") + 4));
    return messages;
}

// What the server holds at each path; a path it does not hold gets 404. It
// starts serving once the files are set, so its thread only reads them.
class Site {
public:
    std::map<std::string, std::string> files;

    // host:port of the server, started on the first call.
    std::string Serve() {
        if (!server_) {
            server_ = std::make_unique<LoopbackServer>([this](TestSocket socket, const std::string& request) {
                const std::string target = request.substr(4, request.find(' ', 4) - 4);
                const auto file = files.find(target);
                SendAll(socket, file == files.end() ? HttpReply("404 Not Found", "<h1>Not Found</h1>")
                                                    : HttpReply("200 OK", file->second));
            });
        }
        return server_->hostPort();
    }
    std::vector<std::string> Requests() const {
        return server_ ? server_->Requests() : std::vector<std::string>{};
    }

private:
    std::unique_ptr<LoopbackServer> server_;
};

class SignedDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        ASSERT_TRUE(vendor.ok() && stranger.ok()) << "minisign -G -W failed";
        host.job.publicKey = vendor.publicKeyLine();
        host.job.targetProgram = "app.sh";
        host.log = &log.logger;
        work.Write("PatchTemp/.keep", "");
    }

    // The package as the vendor published it, and its signature by signer;
    // the release manifest as the vendor signed it.
    void Publish(const MinisignKeyPair& signer, bool legacy = false) { Publish(signer, legacy, package); }
    void Publish(const MinisignKeyPair& signer, bool legacy, const std::string& bytes) {
        keys.Write("p.zip", bytes);
        ASSERT_TRUE(signer.Sign(keys / "p.zip", keys / "p.zip.minisig", "app.sh 2.0", legacy));
        site.files["/update/v2/p.zip"] = bytes;
        site.files["/update/v2/p.zip.minisig"] = keys.Read("p.zip.minisig");
        const TestRelease release = SignTestRelease(vendor, keys, bytes);
        ASSERT_TRUE(release.ok);
        site.files["/update/v2/p.zip.manifest"] = release.manifest;
        site.files["/update/v2/p.zip.manifest.minisig"] = release.signature;
    }

    // From the site, unless the test named another server.
    StepOutcome Download(const std::string& workFolder = "") {
        if (host.job.serverHost.empty()) host.job.serverHost = site.Serve();
        return DownloadPackage(host, "v2", "p.zip", workFolder.empty() ? work.path() + "\\PatchTemp" : workFolder);
    }

    std::string KeyId(const MinisignKeyPair& pair) const {
        MinisignPublicKey key;
        return ParsePublicKey(pair.publicKeyLine(), key) ? KeyIdText(key.keyId) : "";
    }

    TempFolder keys;
    TempFolder work;
    MinisignKeyPair vendor{keys, "vendor"};
    MinisignKeyPair stranger{keys, "stranger"};
    Site site;
    PrivateLog log;
    RecordingHost host;
    const std::string package = "PK\x03\x04" + std::string(3000, 'p');
};
