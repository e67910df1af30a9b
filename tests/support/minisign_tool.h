#pragma once
// Keys and signatures made by the real minisign, at test time, in a test's
// own folder. Every call is bounded: a minisign that waits for a password
// fails the test instead of hanging it.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

class MinisignKeyPair {
public:
    // A key pair without a password, as "minisign -G -W" makes it.
    explicit MinisignKeyPair(const TempFolder& folder, const std::string& name = "key")
        : secret_(folder / (name + ".key")), public_(folder / (name + ".pub")) {
        ok_ = Run("-G -W -p '" + public_ + "' -s '" + secret_ + "'");
        std::ifstream in(public_);
        std::string comment;
        std::getline(in, comment);
        std::getline(in, line_);
    }

    bool ok() const { return ok_; }
    // The base64 line of minisign.pub, as PUBLIC_KEY holds it.
    const std::string& publicKeyLine() const { return line_; }

    // Signs file into signatureFile; legacy makes the non-prehashed "Ed" form.
    bool Sign(const std::string& file, const std::string& signatureFile,
              const std::string& trustedComment, bool legacy = false) const {
        return Run(std::string("-S") + (legacy ? " -l" : "") + " -s '" + secret_ + "' -m '" + file +
                   "' -x '" + signatureFile + "' -t '" + trustedComment + "'");
    }

private:
    static bool Run(const std::string& arguments) {
        const std::string command = "timeout 20 minisign " + arguments + " </dev/null >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string secret_;
    std::string public_;
    std::string line_;
    bool ok_ = false;
};
