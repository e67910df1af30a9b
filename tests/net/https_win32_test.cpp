// HTTPS through WinINet: the server's certificate must chain to a trusted
// root, name the host and be within its dates. The server is tls_server.py,
// which CTest starts beside the cross build's runs (a fixture: Wine cannot
// run it from inside), with certificates made at that time. The test trusts
// them in the run's own Wine prefix, at the start of the program, since
// Wine reads its root store once, at the first TLS connection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "net/send_internet.h"
#include "net_system.h"
#include "platform/http_transport.h"
#include "support/log_tail.h"
#include "support/loopback_server.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

enum Certificate { VALID, WRONG_NAME, EXPIRED, UNTRUSTED };
constexpr const char* kTrusted[] = {"valid", "wrong-name", "expired"};

std::string ServerFolder() {
    const char* folder = std::getenv("VELMORA_TLS_FOLDER");
    return folder ? folder : "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Into the current user's root store, which under Wine is the run prefix's.
bool Trust(const std::string& pem) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return false;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        return false;
    }
    HCERTSTORE root = CertOpenSystemStoreA(0, "ROOT");
    if (root == nullptr) return false;
    const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}

// Why the tests cannot run here, or "" once the certificates are trusted.
std::string Prepare() {
    if (ServerFolder().empty()) {
        return "no TLS server beside this run: CTest starts one (tls_server.py --background) for cross builds "
               "that run under Wine";
    }
    if (!UnderWine()) return "trusting a test certificate on Windows itself would ask the user";
    for (const char* name : kTrusted) {
        if (!Trust(ReadFile(ServerFolder() + "/" + name + ".pem"))) return std::string("cannot trust ") + name + ".pem";
    }
    return "";
}

const std::string& Unready() {
    static const std::string reason = Prepare();
    return reason;
}

// Trusted before any test opens a connection.
class TrustTheServersCertificates : public ::testing::Environment {
public:
    void SetUp() override { Unready(); }
};

::testing::Environment* const kTrusting = ::testing::AddGlobalTestEnvironment(new TrustTheServersCertificates);

class Https : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        if (!Unready().empty()) GTEST_SKIP() << Unready();
        std::istringstream line(ReadFile(ServerFolder() + "/ports"));
        for (std::string port; line >> port;) ports_.push_back(port);
        ASSERT_EQ(ports_.size(), 4u) << "no ports in " << ServerFolder() << "/ports";
    }

    std::string Url(Certificate certificate) const {
        return "https://127.0.0.1:" + ports_[certificate] + "/version";
    }

    // "code response" of one version request.
    std::string Outcome(const std::string& url) {
        std::string response;
        const uint32_t code = Send_Internet(log_.logger, url, "filename=a.exe&format=json", response);
        return std::to_string(code) + " " + response;
    }

    std::vector<std::string> ports_;
    PrivateLog log_;
};

TEST_F(Https, UntrustedCertificateFailsWithInvalidCa) {
    EXPECT_EQ(Outcome(Url(UNTRUSTED)), "12045 ");
}

TEST_F(Https, TrustedCertificateMustNameTheHostAndBeInDate) {
    EXPECT_EQ(Outcome(Url(VALID)), "0 x:secure.zip:");
    EXPECT_EQ(Outcome(Url(WRONG_NAME)), "12038 ");
    EXPECT_EQ(Outcome(Url(EXPIRED)), "12037 ");
}

// A redirect from http leads on to https, with its certificate checked.
TEST_F(Https, RedirectFromHttpIsCheckedAsHttps) {
    for (const auto& [certificate, code] : {std::pair<Certificate, uint32_t>{VALID, 0}, {UNTRUSTED, 12045}}) {
        LoopbackServer server(HttpReply("302 Found\r\nLocation: " + Url(certificate), ""));
        platform::HttpRequest request;
        request.url = "http://" + server.hostPort() + "/p.zip";
        request.agent = "Test";
        std::unique_ptr<platform::IHttpReply> reply;
        EXPECT_EQ(platform::SystemTransport().Send(request, nullptr, reply), code) << Url(certificate);
    }
}

}  // namespace
