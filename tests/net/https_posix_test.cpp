// HTTPS requests: the server's certificate must chain to a trusted root, name
// the host and be within its dates. The certificates are made with openssl at
// test time by the Python TLS server (tls_server.py) that serves them on
// 127.0.0.1; a mount namespace of the test's own trusts them.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>

#include <memory>
#include <sstream>

#include "isolated_child.h"
#include "net/send_internet.h"
#include "support/loopback_server.h"
#include "support/temp_folder.h"

namespace {

// The CA store Debian's libcurl reads (curl-config --ca).
constexpr const char kSystemCaBundle[] = "/etc/ssl/certs/ca-certificates.crt";

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// tls_server.py with one port for each certificate, which it makes in folder.
class TlsServer {
public:
    explicit TlsServer(const std::string& folder) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<std::string> words = {"python3", TLS_SERVER_SCRIPT, folder};
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::istringstream line(ReadLine(out[0]));
        ::close(out[0]);
        for (int port; line >> port;) ports.push_back(std::to_string(port));
    }
    ~TlsServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::vector<std::string> ports;

private:
    static std::string ReadLine(int fd) {
        std::string line;
        char c = 0;
        for (pollfd wait = {fd, POLLIN, 0}; ::poll(&wait, 1, 20000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n';) {
            line += c;
        }
        return line;
    }
    pid_t pid_ = -1;
};

// "code response" of one version request.
std::string Outcome(const std::string& url) {
    std::string response;
    Logger log;
    const uint32_t code = Send_Internet(log, url, "filename=a.exe&format=json", response);
    return std::to_string(code) + " " + response;
}

class Https : public ::testing::Test {
protected:
    enum Certificate { VALID, WRONG_NAME, EXPIRED, UNTRUSTED };

    void SetUp() override {
        ClearProxyEnvironment();
        ASSERT_TRUE(Shell("openssl version >/dev/null 2>&1")) << "openssl not found: install the Debian package openssl";
        ASSERT_TRUE(Shell("python3 -c 'import ssl' >/dev/null 2>&1"))
            << "python3 not found: install the Debian package python3";
        server_ = std::make_unique<TlsServer>(folder_.path());
        ASSERT_EQ(server_->ports.size(), 4u) << "the TLS server did not start: " << folder_.Read("openssl.log");
    }

    std::string Url(Certificate certificate) const {
        return "https://127.0.0.1:" + server_->ports[certificate] + "/version";
    }

    TempFolder folder_;
    std::unique_ptr<TlsServer> server_;
};

TEST_F(Https, UntrustedCertificateFailsWithInvalidCa) {
    EXPECT_EQ(Outcome(Url(UNTRUSTED)), "12045 ");
}

// The test certificates become the system's CA store for a child in a mount
// namespace of its own; the machine's store stays as it is.
TEST_F(Https, TrustedCertificateMustNameTheHostAndBeInDate) {
    folder_.Write("bundle.pem", folder_.Read("valid.pem") + folder_.Read("wrong-name.pem") +
                                    folder_.Read("expired.pem"));
    const std::string bundle = folder_ / "bundle.pem";
    const IsolatedRun run = RunIsolated(
        CLONE_NEWNS,
        [&bundle] {
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(bundle.c_str(), kSystemCaBundle, nullptr, MS_BIND, nullptr) == 0;
        },
        [this] {
            return Outcome(Url(VALID)) + "\n" + Outcome(Url(WRONG_NAME)) + "\n" + Outcome(Url(EXPIRED));
        });
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output,
              "0 x:secure.zip:\n"
              "12038 \n"
              "12037 ");
}

}  // namespace
