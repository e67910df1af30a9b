// HTTPS requests: the server's certificate must chain to a trusted root, name
// the host and be within its dates. The certificates are made with openssl at
// test time and served by a Python TLS server on 127.0.0.1.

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

// `openssl ca` signs the expired certificate, since `req` cannot date one in the past.
constexpr const char kCaConfig[] =
    "[ca]\ndefault_ca = test\n"
    "[test]\ndatabase = index.txt\nserial = serial\nnew_certs_dir = .\ndefault_md = sha256\n"
    "policy = any\ncopy_extensions = copy\n"
    "[any]\ncommonName = supplied\n";

// True only for exit status 0, so a missing program counts as failure too.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Self-signed pairs: valid.* for 127.0.0.1, wrong-name.* for wrong.example
// only, expired.* for 127.0.0.1 in 2020.
bool MakeCertificates(const TempFolder& folder) {
    folder.Write("ca.cnf", kCaConfig);
    // openssl ca expects its database to exist already, and an empty one means nothing has been
    // issued. The relative names in the configuration resolve because each command first changes
    // into the folder.
    folder.Write("index.txt", "");
    folder.Write("serial", "01\n");
    const std::string in = "cd '" + folder.path() + "' && openssl ";
    // -nodes leaves the keys unencrypted, so neither openssl nor the server stops to ask for a
    // passphrase.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string log = " >>openssl.log 2>&1";
    // The chain stops at the first failing command. The expired pair takes two steps: the request
    // carries the address as an extension, which copy_extensions takes over into the certificate
    // that ca signs with the same key.
    return Shell(in + "req -x509" + key + " -keyout valid.key -out valid.pem -days 2" +
               " -subj /CN=Velmora-Test -addext subjectAltName=IP:127.0.0.1" + log) &&
           Shell(in + "req -x509" + key + " -keyout wrong-name.key -out wrong-name.pem -days 2" +
               " -subj /CN=wrong.example -addext subjectAltName=DNS:wrong.example" + log) &&
           Shell(in + "req -new" + key + " -keyout expired.key -out expired.csr" +
               " -subj /CN=Velmora-Expired -addext subjectAltName=IP:127.0.0.1" + log) &&
           Shell(in + "ca -batch -notext -config ca.cnf -selfsign -keyfile expired.key" +
               " -in expired.csr -out expired.pem -startdate 20200101000000Z" +
               " -enddate 20200102000000Z" + log);
}

// tls_server.py with one port for each certificate.
class TlsServer {
public:
    explicit TlsServer(const std::vector<std::string>& pairs) {
        int out[2];
        // Close-on-exec keeps the raw pipe ends out of the Python process; the copy that dup2 puts
        // on stdout does not inherit the flag. If the pipe or the fork fails, ports stays empty,
        // which SetUp checks.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<std::string> words = {"python3", TLS_SERVER_SCRIPT};
            words.insert(words.end(), pairs.begin(), pairs.end());
            std::vector<char*> argv;
            // The pointers refer into words, which must not change after this.
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // With the parent's write end closed, a child that dies early gives end of file here
        // instead of a wait for the full timeout.
        std::istringstream line(ReadLine(out[0]));
        ::close(out[0]);
        for (int port; line >> port;) ports.push_back(std::to_string(port));
    }
    ~TlsServer() {
        // The guard matters: kill with -1 would signal every process this user may signal.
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
        // The 20 seconds apply to each byte, not to the line. Timeout, error or end of file
        // returns what has arrived so far.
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
    // A failure with no response still ends in the space, as in "12045 ".
    return std::to_string(code) + " " + response;
}

class Https : public ::testing::Test {
protected:
    // The values index the server's ports, so their order must match the list of names in SetUp:
    // EXPIRED is 2, the third pair and the third port.
    enum Certificate { VALID, WRONG_NAME, EXPIRED };

    void SetUp() override {
        ClearProxyEnvironment();
        ASSERT_TRUE(Shell("openssl version >/dev/null 2>&1")) << "openssl not found: install the Debian package openssl";
        ASSERT_TRUE(Shell("python3 -c 'import ssl' >/dev/null 2>&1"))
            << "python3 not found: install the Debian package python3";
        ASSERT_TRUE(MakeCertificates(folder_)) << folder_.Read("openssl.log");
        std::vector<std::string> pairs;
        for (const char* name : {"valid", "wrong-name", "expired"}) {
            pairs.push_back(folder_ / (std::string(name) + ".pem"));
            pairs.push_back(folder_ / (std::string(name) + ".key"));
        }
        server_ = std::make_unique<TlsServer>(pairs);
        ASSERT_EQ(server_->ports.size(), 3u) << "the TLS server did not start";
    }

    std::string Url(Certificate certificate) const {
        return "https://127.0.0.1:" + server_->ports[certificate] + "/version";
    }

    // Declared before server_, so the server is stopped before the folder is destroyed.
    TempFolder folder_;
    std::unique_ptr<TlsServer> server_;
};

TEST_F(Https, UntrustedCertificateFailsWithInvalidCa) {
    // This certificate has the right name and dates, so only the missing trust can fail it.
    EXPECT_EQ(Outcome(Url(VALID)), "12045 ");
}

// The test certificates become the system's CA store for a child in a mount
// namespace of its own; the machine's store stays as it is.
TEST_F(Https, TrustedCertificateMustNameTheHostAndBeInDate) {
    // All three are trusted here, which leaves name and dates as the only differences.
    folder_.Write("bundle.pem", folder_.Read("valid.pem") + folder_.Read("wrong-name.pem") +
                                    folder_.Read("expired.pem"));
    const std::string bundle = folder_ / "bundle.pem";
    const IsolatedRun run = RunIsolated(
        CLONE_NEWNS,
        [&bundle] {
            // Mounts are made private first, or the bind mount could propagate back to the
            // machine's own namespace. Only mounts are separated, so the child still reaches the
            // server on 127.0.0.1.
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
