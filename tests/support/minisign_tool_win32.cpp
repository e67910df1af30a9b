// minisign's keys and signatures as the build machine made them: the key
// pair of a name is always the same, and a signature is looked up by key,
// form and the CRC-32 of the signed bytes. Bytes that no signature was made
// for fail the signing with a message that names them.

#include "support/minisign_tool.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/zip_builder.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(VELMORA_MINISIGN_FIXTURES) + "/" + name; }

std::string ReadAll(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

MinisignKeyPair::MinisignKeyPair(const TempFolder& folder, const std::string& name)
    : name_(name), secret_(folder / (name + ".key")), public_(folder / (name + ".pub")) {
    std::ifstream in(Fixture(name + ".pub"));
    std::string comment;
    std::getline(in, comment);
    std::getline(in, line_);
    ok_ = !line_.empty();
    if (!ok_) std::fprintf(stderr, "no key pair \"%s\" was made at build time in %s\n", name.c_str(), Fixture("").c_str());
}

bool MinisignKeyPair::Sign(const std::string& file, const std::string& signatureFile,
                           const std::string& trustedComment, bool legacy) const {
    bool found = false;
    const std::string bytes = ReadAll(file, found);
    if (!found) return false;
    char name[96];
    std::snprintf(name, sizeof name, "%s-%08x-%s.minisig", name_.c_str(), static_cast<unsigned>(TestCrc32(bytes)),
                  legacy ? "legacy" : "prehashed");
    const std::string signature = ReadAll(Fixture(name), found);
    if (!found || signature.find("\ntrusted comment: " + trustedComment + "\n") == std::string::npos) {
        std::fprintf(stderr, "no signature %s with the trusted comment \"%s\" was made at build time: "
                     "add the signed bytes to make_minisign_fixtures.py\n", name, trustedComment.c_str());
        return false;
    }
    std::ofstream(signatureFile, std::ios::binary) << signature;
    return true;
}
