// Starts a program that is to trust one more certificate: run in the Wine
// prefix of a scenario's own run,
//   trust_and_run CERTIFICATE.pem PROGRAM [ARGUMENTS...]
// adds the certificate to the current user's root store (the prefix's, under
// Wine; Wine reads that store at a process's first TLS connection, so it is
// there before the program starts), then runs PROGRAM with ARGUMENTS and
// exits with its exit status. Exit 2 for a wrong command line, 3 when the
// certificate cannot be trusted, 4 when the program cannot be started.

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StoreCloser {
    HCERTSTORE store;
    ~StoreCloser() {
        if (store != nullptr) CertCloseStore(store, 0);
    }
};

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

bool Trust(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string pem = all.str();
    DWORD size = 0;
    if (pem.empty() ||
        !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return false;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        return false;
    }
    const StoreCloser root{CertOpenSystemStoreA(0, "ROOT")};
    return root.store != nullptr &&
           CertAddEncodedCertificateToStore(root.store, X509_ASN_ENCODING, der.data(), size,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
}

// One argument of a command line, quoted as the run-time library splits it.
std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: trust_and_run CERTIFICATE.pem PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (!Trust(argv[1])) {
        std::fprintf(stderr, "trust_and_run: cannot trust %s (error %lu)\n", argv[1], GetLastError());
        return 3;
    }
    std::string line = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i) line += " " + Quoted(argv[i]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "trust_and_run: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 4;
    }
    const HandleCloser process{started.hProcess};
    const HandleCloser thread{started.hThread};
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
